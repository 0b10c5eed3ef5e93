// The console's server in this process on a free local port, asked over
// HTTP as a browser would: its files, its JSON, its live stream, its
// commands, and every refusal, each leaving the show as it was.
#include "app/console/console_json.h"
#include "app/console/console_page.h"
#include "app/console/console_server.h"
#include "app/console/console_state.h"
#include "sync/track_evaluation.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

constexpr double published_time = 12.345;

// Each lamp gets colours of its own, so that swapped lamps or channels show up: lamp 8 is 8, 108,
// 208. The highest, lamp 23 with 223 for blue, still fits a byte. The row follows from the time,
// 12.345 s giving 123.45.
ConsoleSnapshot snapshot_at(double time, uint64_t tracksVersion = 1)
{
    ConsoleSnapshot snapshot;
    snapshot.time = time;
    snapshot.row = time * rows_per_second;
    snapshot.fps = 59.5;
    snapshot.datagram = true;
    snapshot.dmx = DmxState::off;
    for (size_t i = 0; i < snapshot.lamps.size(); ++i) {
        snapshot.lamps[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i), static_cast<uint8_t>(200 + i)};
    }
    snapshot.tracksVersion = tracksVersion;
    return snapshot;
}

// Two tracks: a ramp 0 -> 10 over rows 0..100 (linear), and steps.
std::shared_ptr<const ConsoleTracks> two_tracks(uint64_t version)
{
    auto tracks = std::make_shared<ConsoleTracks>();
    tracks->version = version;
    // Each key is row, value, interpolation. In the JSON, 0 is "step", 1 "linear" and 3 "ramp".
    tracks->tracks.push_back({"PlanetRotation", {{0, 0.0f, 1}, {100, 10.0f, 1}}});
    tracks->tracks.push_back({"LightFront", {{0, 0.5f, 0}, {400, 1.0f, 0}, {1000, 2.5f, 3}}});
    return tracks;
}

// A server and the state it serves. The state is declared first, because the server is built from
// it and must be destroyed before it.
struct Served {
    ConsoleState state;
    ConsoleServer server;

    explicit Served(bool transport, std::string token = {})
        : state(transport), server(state, {"127.0.0.1", 0, std::move(token)})
    {
        // State and tracks are published before the server starts, so even the first request finds
        // them.
        state.publish(snapshot_at(published_time));
        state.publish_tracks(two_tracks(1));
        // An empty string means it is listening; otherwise it is the reason it is not.
        const std::string problem = server.start();
        EXPECT_EQ(problem, "");
    }

    std::unique_ptr<httplib::Client> client() const
    {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        client->set_read_timeout(30s);
        client->set_connection_timeout(30s);
        return client;
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(server.port()); }

    // The commands queued so far, taken as a frame takes them.
    std::vector<ConsoleCommand> taken()
    {
        std::vector<ConsoleCommand> commands;
        // Taking empties the queue, so a second call returns only what was queued in between.
        state.take_commands(commands);
        return commands;
    }

    // POST /api/command as the console's own page sends it, with changes.
    httplib::Result command(const std::string& body, httplib::Headers headers = {},
                            const std::string& type = "application/json")
    {
        // The Host header is the client's own, which matches this Origin, so an unchanged call
        // passes both checks.
        headers.emplace("Origin", "http://" + host());
        return client()->Post("/api/command", headers, body, type.c_str());
    }
};

int status_of(const httplib::Result& result)
{
    return result ? result->status : -1;
}

// Checked on a page file and on the JSON state alike, so neither kind of answer may go without
// these headers.
void expect_security_headers(const httplib::Response& response)
{
    EXPECT_EQ(response.get_header_value("Cache-Control"), "no-store");
    EXPECT_EQ(response.get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(response.get_header_value("Content-Security-Policy"), "default-src 'self'");
}

// A one-line text or JSON refusal.
void expect_one_line(const httplib::Response& response)
{
    ASSERT_FALSE(response.body.empty());
    const size_t newline = response.body.find('\n');
    // A newline may be missing or be the last character: "refused\n" passes, "a\nb" does not.
    EXPECT_TRUE(newline == std::string::npos || newline == response.body.size() - 1) << response.body;
}

struct Event {
    std::string name;
    json data;
};

// Reads the live stream until `enough` says so; `between` runs after each
// event (to publish the next state).
std::vector<Event> read_stream(
    httplib::Client& client, const std::string& path, const std::function<bool(const std::vector<Event>&)>& enough,
    const std::function<void()>& between = [] {})
{
    std::vector<Event> events;
    // Keeps an event that was cut off at the end of a chunk until the rest of it comes.
    std::string pending;
    client.Get(path.c_str(), [&](const char* data, size_t length) {
        pending.append(data, length);
        for (size_t end = pending.find("\n\n"); end != std::string::npos; end = pending.find("\n\n")) {
            const std::string block = pending.substr(0, end);
            pending.erase(0, end + 2);
            Event event;
            // In "event: state\ndata: {}" the newline is at 12. The name starts at 7 and is 12 - 7
            // = 5 long, and the JSON starts 7 after the newline, at 19.
            const size_t dataAt = block.find("\ndata: ");
            EXPECT_TRUE(block.starts_with("event: ")) << block;
            EXPECT_NE(dataAt, std::string::npos) << block;
            event.name = block.substr(7, dataAt - 7);
            event.data = json::parse(block.substr(dataAt + 7));
            events.push_back(std::move(event));
            if (enough(events)) {
                // Ends the request. Events left in the same chunk are dropped, and `between` is
                // not run after the last one.
                return false;
            }
            // Runs on the reading thread, so what it publishes comes after the event just read.
            between();
        }
        return true;
    });
    // Also reached when the server closes the stream before `enough` is satisfied, so callers
    // check how many events they got.
    return events;
}

// A connection that sends a request and then reads nothing more than the
// response's headers: a stalled browser.
class StalledClient {
public:
    // A plain socket, because the HTTP client would go on reading the body. An empty request sends
    // nothing, which makes a client that connects and stays silent.
    StalledClient(int port, const std::string& request)
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // True only if the whole request was handed over. For an empty request send returns 0,
        // which equals its size, so that counts as connected.
        connected_ = ::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::send(socket_, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size());
    }
    ~StalledClient() { ::close(socket_); }
    StalledClient(const StalledClient&) = delete;
    StalledClient& operator=(const StalledClient&) = delete;

    bool connected() const { return connected_; }

    // The status line and headers, read a byte at a time.
    std::string headers()
    {
        std::string text;
        char byte = 0;
        // Single bytes, so that nothing after the blank line is taken from the stream. A
        // connection that ends early gives the text so far, which the caller's check of the status
        // line then judges.
        while (!text.ends_with("\r\n\r\n") && ::recv(socket_, &byte, 1, 0) == 1) {
            text += byte;
        }
        return text;
    }

private:
    int socket_ = -1;
    bool connected_ = false;
};

std::string stream_request(int port)
{
    // The Host names the server's own address, as a browser would, and the empty line ends the
    // request.
    return "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

TEST(ConsoleServer, ServesThePageFilesWithTheirTypesAndHeaders)
{
    Served served(false);
    const auto files = console_page_files();
    // The numbers are positions in console_page_files: the page, its script, its style. A token in
    // the query still gives the page.
    const struct {
        const char* path;
        size_t file;
    } paths[] = {{"/", 0}, {"/console.js", 1}, {"/console.css", 2}, {"/?token=abc", 0}};
    for (const auto& path : paths) {
        SCOPED_TRACE(path.path);
        const httplib::Result result = served.client()->Get(path.path);
        ASSERT_EQ(status_of(result), 200);
        EXPECT_EQ(result->body, files[path.file].bytes);
        EXPECT_EQ(result->get_header_value("Content-Type"), files[path.file].contentType);
        expect_security_headers(*result);
    }
}

TEST(ConsoleServer, RefusesEveryOtherPath)
{
    Served served(false);
    // "/api/unknown" counts as an API path when it is mapped, so its 404 comes from there being no
    // such endpoint. The escaped paths are refused with 400 before a file is looked for, and 3001
    // characters are over the target limit.
    const struct {
        std::string path;
        int status;
    } paths[] = {
        {"/config.toml", 404},
        {"/nothing", 404},
        {"/api/unknown", 404},
        {"/../config.toml", 400},
        {"/%2e%2e/config.toml", 400},
        {"/%2E%2e%2fconfig.toml", 400},
        {"/console%2ejs", 400},
        {"/x%5c..%5cconfig.toml", 400},
        {"/x%00", 400},
        {"/%252e%252e/config.toml", 400},
        {"/" + std::string(3000, 'a'), 414},
    };
    for (const auto& path : paths) {
        SCOPED_TRACE(path.path.substr(0, 40));
        const httplib::Result result = served.client()->Get(path.path.c_str());
        ASSERT_EQ(status_of(result), path.status);
        expect_one_line(*result);
        EXPECT_EQ(result->get_header_value("Cache-Control"), "no-store");
    }
}

TEST(ConsoleServer, StateIsTheWholePublishedSnapshot)
{
    Served served(true);
    const httplib::Result result = served.client()->Get("/api/state");
    ASSERT_EQ(status_of(result), 200);
    EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
    expect_security_headers(*result);
    const json state = json::parse(result->body);
    EXPECT_EQ(state["time"], published_time);
    // The same expression as in snapshot_at, so the doubles can be compared for equality.
    EXPECT_EQ(state["row"], published_time * rows_per_second);
    EXPECT_EQ(state["fps"], 59.5);
    EXPECT_EQ(state["paused"], false);
    EXPECT_EQ(state["transport"], true);
    EXPECT_EQ(state["outputs"], json::parse(R"({"datagram": true, "dmx": "off"})"));
    EXPECT_EQ(state["tracksVersion"], 1);
    ASSERT_EQ(state["lamps"].size(), 24u);
    // Datagram order: the front group's ids first, then back, left, right.
    const int ids[24] = {0, 1, 2, 23, 22, 21, 20, 19, 8, 9, 10, 11, 12, 13, 3, 4, 5, 6, 7, 14, 15, 16, 17, 18};
    for (size_t i = 0; i < 24; ++i) {
        const json& lamp = state["lamps"][i];
        // The bounds add up the group sizes: 8, then 8 + 6 = 14, then 14 + 5 = 19. Lamp 8 is thus
        // the first of the back group.
        const char* group = i < 8 ? "front" : i < 14 ? "back" : i < 19 ? "left" : "right";
        EXPECT_EQ(lamp, json({{"id", ids[i]}, {"group", group}, {"r", i}, {"g", 100 + i}, {"b", 200 + i}})) << i;
    }
    // The temporary server lives until the end of this statement, long enough to answer.
    EXPECT_EQ(json::parse(Served(false).client()->Get("/api/state")->body)["transport"], false);
}

TEST(ConsoleServer, TracksAndValuesComeFromThePublishedTracks)
{
    Served served(false);
    const httplib::Result tracks = served.client()->Get("/api/tracks");
    ASSERT_EQ(status_of(tracks), 200);
    EXPECT_EQ(json::parse(tracks->body), json::parse(R"({"version": 1, "editRevision": 0, "lengthSeconds": 122.0,
        "rowsPerSecond": 10.0,
        "tracks": [{"name": "PlanetRotation", "kind": "light", "keys": [{"row": 0, "value": 0.0, "interpolation": "linear"},
                                                       {"row": 100, "value": 10.0, "interpolation": "linear"}]},
                   {"name": "LightFront", "kind": "light", "keys": [{"row": 0, "value": 0.5, "interpolation": "step"},
                                                   {"row": 400, "value": 1.0, "interpolation": "step"},
                                                   {"row": 1000, "value": 2.5, "interpolation": "ramp"}]}]})"));

    // At ten rows a second, 7.5 s is row 75 of a ramp from 0 to 10 over 100 rows, so 7.5. At 40 s
    // the ramp is past its last key and holds 10, while the front steps exactly on its key at row
    // 400. 122 s is the show's length and still allowed.
    const struct {
        const char* time;
        double rotation;
        double front;
    } moments[] = {{"0", 0.0, 0.5}, {"5", 5.0, 0.5}, {"7.5", 7.5, 0.5}, {"40", 10.0, 1.0}, {"122", 10.0, 2.5}};
    for (const auto& moment : moments) {
        SCOPED_TRACE(moment.time);
        const httplib::Result values = served.client()->Get((std::string("/api/values?time=") + moment.time).c_str());
        ASSERT_EQ(status_of(values), 200);
        const json answer = json::parse(values->body);
        EXPECT_EQ(answer["time"], std::stod(moment.time));
        EXPECT_NEAR(answer["values"]["PlanetRotation"].get<double>(), moment.rotation, 1e-9);
        EXPECT_NEAR(answer["values"]["LightFront"].get<double>(), moment.front, 1e-9);
    }
    // 122.5 is past the end by half a second. "1e1" is refused for its form, although ten would be
    // within range.
    for (const char* bad : {"/api/values", "/api/values?time=", "/api/values?time=-1", "/api/values?time=122.5",
                            "/api/values?time=1e1", "/api/values?time=nan", "/api/values?time=abc"}) {
        SCOPED_TRACE(bad);
        const httplib::Result values = served.client()->Get(bad);
        ASSERT_EQ(status_of(values), 400);
        EXPECT_TRUE(json::parse(values->body).contains("error"));
    }
}

TEST(ConsoleServer, CommandsAreQueuedInOrderForTheFrameLoop)
{
    Served served(true);
    const char* bodies[] = {R"({"command": "pause"})",
                            R"({"command": "seek_by", "seconds": -5})",
                            R"({"command": "seek_to", "seconds": 61.0})",
                            R"({"command": "resume"})",
                            R"({"command": "toggle_pause"})",
                            R"({"command": "restart"})"};
    for (const char* body : bodies) {
        const httplib::Result result = served.command(body);
        ASSERT_EQ(status_of(result), 200) << body;
        EXPECT_EQ(json::parse(result->body), json::parse(R"({"ok": true})"));
    }
    // Taken only after all six requests, so the queue itself has to keep their order.
    const std::vector<ConsoleCommand> taken = served.taken();
    // Fatal, because the loop and the two checks after it index by position.
    ASSERT_EQ(taken.size(), 6u);
    const ConsoleCommandKind kinds[] = {ConsoleCommandKind::pause,        ConsoleCommandKind::seek_by,
                                        ConsoleCommandKind::seek_to,      ConsoleCommandKind::resume,
                                        ConsoleCommandKind::toggle_pause, ConsoleCommandKind::restart};
    for (size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].kind, kinds[i]) << i;
    }
    EXPECT_EQ(taken[1].seconds, -5.0);
    EXPECT_EQ(taken[2].seconds, 61.0);
    EXPECT_TRUE(served.taken().empty()) << "taken twice";
}

TEST(ConsoleServer, RefusedCommandsQueueNothing)
{
    Served served(true);
    const std::string pause = R"({"command": "pause"})";
    // Each row departs from a valid request in one respect, so its status belongs to that one
    // check. The first four fail on where the request comes from or its type, the next six on the
    // body's content, and the last on its size, before its extra key could matter.
    const struct {
        const char* name;
        std::string body;
        httplib::Headers headers;
        std::string type;
        int status;
    } refusals[] = {
        {"OtherHost", pause, {{"Host", "evil.example"}}, "application/json", 403},
        {"OtherOrigin", pause, {{"Origin", "http://evil.example"}}, "application/json", 403},
        {"FormType", pause, {}, "application/x-www-form-urlencoded", 403},
        {"PlainText", pause, {}, "text/plain", 403},
        {"Malformed", "{\"command\": ", {}, "application/json", 400},
        {"Unknown", R"({"command": "stop"})", {}, "application/json", 400},
        {"ExtraKey", R"({"command": "pause", "now": true})", {}, "application/json", 400},
        {"SeekWithoutSeconds", R"({"command": "seek_by"})", {}, "application/json", 400},
        {"SeekPastTheEnd", R"({"command": "seek_to", "seconds": 200})", {}, "application/json", 400},
        {"SeekBeforeTheStart", R"({"command": "seek_to", "seconds": -1})", {}, "application/json", 400},
        {"TooLarge", R"({"command": "pause", "pad": ")" + std::string(5000, 'x') + "\"}", {}, "application/json", 413},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        httplib::Headers headers = refusal.headers;
        // The headers can hold a name twice, so the usual Origin is added only where the row
        // doesn't bring its own.
        if (!headers.contains("Origin")) {
            headers.emplace("Origin", "http://" + served.host());
        }
        const httplib::Result result =
            served.client()->Post("/api/command", headers, refusal.body, refusal.type.c_str());
        ASSERT_EQ(status_of(result), refusal.status);
        expect_one_line(*result);
        // Looked at after each request, so a command that slipped through is reported under the
        // row that sent it.
        EXPECT_TRUE(served.taken().empty()) << "a refused command was queued";
    }
    // The same client goes on being served after a refusal.
    EXPECT_EQ(status_of(served.command(pause)), 200);
    // Exactly one: the accepted pause, with nothing left over from the refusals.
    EXPECT_EQ(served.taken().size(), 1u);
}

TEST(ConsoleServer, TransportCommandsNeedARehearsal)
{
    Served served(false);
    // The same command is accepted by a server with transport, so the 409 comes from this one
    // having none.
    const httplib::Result result = served.command(R"({"command": "pause"})");
    ASSERT_EQ(status_of(result), 409);
    EXPECT_EQ(json::parse(result->body), json::parse(R"({"error": "the transport needs --rehearse"})"));
    EXPECT_TRUE(served.taken().empty());
}

TEST(ConsoleServer, WithATokenEveryApiRequestCarriesIt)
{
    Served served(true, "s3cret");
    for (const char* path : {"/api/state", "/api/tracks", "/api/values?time=1", "/api/events"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(status_of(served.client()->Get(path)), 403);
        EXPECT_EQ(status_of(served.client()->Get(path, {{"Authorization", "Bearer wrong"}})), 403);
        // Joined with "&" when the path already has a query, otherwise with "?". The token differs
        // from the right one only in the case of its last letter.
        EXPECT_EQ(status_of(served.client()->Get(
                      (std::string(path) + (std::strchr(path, '?') ? "&" : "?") + "token=s3creT").c_str())),
                  403);
    }
    EXPECT_EQ(status_of(served.client()->Get("/api/state", {{"Authorization", "Bearer s3cret"}})), 200);
    // The query is a second way to carry the token, beside the Authorization header.
    EXPECT_EQ(status_of(served.client()->Get("/api/values?time=1&token=s3cret")), 200);
    EXPECT_EQ(status_of(served.client()->Get("/")), 200) << "the page itself is public";

    EXPECT_EQ(status_of(served.command(R"({"command": "pause"})")), 403);
    // A token that is only the beginning of the right one is refused, so the whole of it is
    // compared.
    EXPECT_EQ(status_of(served.command(R"({"command": "pause"})", {{"Authorization", "Bearer s3cre"}})), 403);
    EXPECT_TRUE(served.taken().empty());
    EXPECT_EQ(status_of(served.command(R"({"command": "pause"})", {{"Authorization", "Bearer s3cret"}})), 200);
    EXPECT_EQ(served.taken().size(), 1u);
}

TEST(ConsoleServer, StreamGivesAWholeStateFirstThenNewerStates)
{
    Served served(false);
    // The frame loop's side: a newer time every few milliseconds, once the
    // first state is out.
    std::atomic<bool> firstSeen{false};
    std::atomic<bool> done{false};
    std::thread frames([&] {
        for (double time = published_time + 1.0; !done; time += 1.0) {
            // Nothing new is published until the first event has been read, so that event must
            // hold the snapshot from the constructor and can be compared whole.
            if (firstSeen) {
                served.state.publish(snapshot_at(time));
            }
            std::this_thread::sleep_for(5ms);
        }
    });
    const auto client = served.client();
    const std::vector<Event> events = read_stream(*client, "/api/events", [&](const std::vector<Event>& seen) {
        firstSeen = true;
        // Six events alone could all carry the same state, so the time must have changed as well.
        return seen.size() >= 6 && seen.back().data["time"] != seen.front().data["time"];
    });
    // Set before the join, because the publishing loop ends on nothing else.
    done = true;
    frames.join();
    ASSERT_GE(events.size(), 6u);
    EXPECT_EQ(events[0].name, "state");
    EXPECT_EQ(events[0].data, json::parse(state_json(snapshot_at(published_time), false, EditStatus{})));
    for (size_t i = 1; i < events.size(); ++i) {
        EXPECT_EQ(events[i].name, "state");
        // Not strictly greater: the same state may be sent again, but an older one may never
        // follow a newer.
        EXPECT_GE(events[i].data["time"].get<double>(), events[i - 1].data["time"].get<double>()) << i;
    }
    EXPECT_GT(events.back().data["time"].get<double>(), published_time);
}

TEST(ConsoleServer, StreamSaysWhenTheTracksWereReadAgain)
{
    Served served(false);
    const auto client = served.client();
    bool bumped = false;
    // Ends at the "tracks" event, or after a thousand events, so that a missing one makes the
    // checks below fail instead of reading for ever.
    const std::vector<Event> events = read_stream(
        *client, "/api/events?x=1",
        [](const std::vector<Event>& seen) { return seen.back().name == "tracks" || seen.size() > 1000; },
        [&] {
            // Done once, after the first event, so the stream is already open on version 1 when
            // the tracks change.
            if (!bumped) {
                // The tracks go out before the snapshot that names version 2, so whoever reads the
                // new number can already fetch them.
                served.state.publish_tracks(two_tracks(2));
                served.state.publish(snapshot_at(20.0, 2));
                bumped = true;
            }
        });
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front().data["tracksVersion"], 1);
    EXPECT_EQ(events.back().name, "tracks");
    EXPECT_EQ(events.back().data, json::parse(R"({"version": 2})"));
    EXPECT_EQ(json::parse(served.client()->Get("/api/tracks")->body)["version"], 2);
}

// Stalled readers hold streams, never the frame loop; one stream beyond the
// limit is refused, and stopping ends every stream.
TEST(ConsoleServer, StalledStreamsCostNoFrameAndAreLimited)
{
    Served served(false);
    std::vector<std::unique_ptr<StalledClient>> stalled;
    for (int i = 0; i < ConsoleServer::stream_limit; ++i) {
        stalled.push_back(std::make_unique<StalledClient>(served.server.port(), stream_request(served.server.port())));
        ASSERT_TRUE(stalled.back()->connected());
        // Waiting for the headers shows that this stream was accepted, so the limit is really
        // reached before one more is asked for.
        const std::string headers = stalled.back()->headers();
        ASSERT_TRUE(headers.starts_with("HTTP/1.1 200")) << i << ": " << headers;
        EXPECT_NE(headers.find("Content-Type: text/event-stream"), std::string::npos);
    }
    // The frame loop's side goes on at its own pace.
    for (int frame = 0; frame < 5000; ++frame) {
        // Nobody reads the open streams. If publishing waited for them, this loop would never
        // finish.
        served.state.publish(snapshot_at(frame * 0.001));
    }
    // The last frame is 4999, so the state is the newest one and not one held back for a slow
    // reader.
    EXPECT_EQ(json::parse(served.client()->Get("/api/state")->body)["time"], 4999 * 0.001);
    const httplib::Result beyond = served.client()->Get("/api/events");
    ASSERT_EQ(status_of(beyond), 503);
    expect_one_line(*beyond);
    // A client that sends nothing holds no other request up.
    StalledClient silent(served.server.port(), "");
    EXPECT_EQ(status_of(served.client()->Get("/api/state")), 200);
    // Stopped while the stalled clients are still connected, so the server has to end streams that
    // are not being read.
    served.server.stop();
}

TEST(ConsoleServer, StoppingEndsOpenStreams)
{
    Served served(false);
    // Must stay within stream_limit: a refused reader never gets an event, and the wait below
    // would not end.
    constexpr int readers = 50;
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    // Sized beforehand, so each thread writes its own element without a lock. The test reads them
    // after the joins.
    std::vector<size_t> counts(readers, 0);
    for (int i = 0; i < readers; ++i) {
        threads.emplace_back([&, i] {
            const auto client = served.client();
            counts[static_cast<size_t>(i)] = read_stream(*client, "/api/events", [&](const std::vector<Event>& seen) {
                                                 // Each reader is counted once, at its first event.
                                                 if (seen.size() == 1) {
                                                     ++started;
                                                 }
                                                 // The reader never stops by itself, so read_stream
                                                 // returns when the server ends the stream.
                                                 return false;
                                             }).size();
        });
    }
    // All the streams are open and have delivered something before the stop, so none of them is
    // cut off while still connecting.
    while (started < readers) {
        std::this_thread::sleep_for(10ms);
    }
    // Before the joins, since the stop is what ends the readers.
    served.server.stop();
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < readers; ++i) {
        EXPECT_GE(counts[static_cast<size_t>(i)], 1u) << i;
    }
}

TEST(ConsoleServer, AnAddressInUseIsRefusedWithTheSystemsReason)
{
    Served first(false);
    ConsoleState state(false);
    // The first server's real port, which it holds until the end of the test.
    ConsoleServer second(state, {"127.0.0.1", first.server.port(), ""});
    // Only the system's reason; the program puts "console: cannot listen on" and the address
    // before it.
    EXPECT_EQ(second.start(), "Address already in use");
}

} // namespace
