"use strict";
// Shows the production time from the console's live stream.
const token = new URLSearchParams(location.search).get("token");
const events = new EventSource("/api/events" + (token ? "?token=" + encodeURIComponent(token) : ""));
events.addEventListener("state", (event) => {
    document.getElementById("time").textContent = JSON.parse(event.data).time.toFixed(3);
});
