// The real program serving its console on 127.0.0.1 while it plays a
// fixture production under a virtual display: a port already taken ends the
// run before anything opens; the live stream follows the show; commands
// move it in a rehearsal and are refused without one; tracks read again
// are a new version; a stop with a stream open ends the run cleanly; in a
// rehearsal an edit changes the lights sent at once, a save writes the track
// file and keeps the text's comments, an undo right after a save outlasts the
// saved file being read again, and an A-B loop goes back to A.
#include "lights/lights_packet.h"
#include "sync/track_file_reader.h"
#include "sync/track_names.h"
#include "sync/track_writer.h"
#include "tests/support/lights_receiver.h"
#include "tests/support/production_checks.h"
#include "tests/support/program_run.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// A TCP socket listening on 127.0.0.1 on a port the system chose.
class ListeningSocket {
public:
    // The address leaves its port at 0, so bind lets the system choose one and getsockname reads
    // it back. If a step fails, port() stays 0, which a caller can test for.
    ListeningSocket()
    {
        socket_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        // The order matters: the port is known only once bind has succeeded, and listening makes a
        // second listener on it fail. getsockname overwrites the address, so its port is read only
        // after this whole chain.
        if (::bind(socket_, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(socket_, 1) == 0 &&
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~ListeningSocket() { ::close(socket_); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    ListeningSocket(const ListeningSocket&) = delete;
    ListeningSocket& operator=(const ListeningSocket&) = delete;

    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

// A port free a moment ago, for the program to listen on.
int free_port()
{
    // The temporary socket is closed at the end of this statement, after its port was copied out,
    // so the program can bind the number that is returned.
    return ListeningSocket().port();
}

// Takes a lamp from the state's JSON to the type light_colour gives, so that a test can compare
// what the console shows with what a track value should produce.
LightColour lamp_colour(const json& lamp)
{
    return {lamp["r"].get<uint8_t>(), lamp["g"].get<uint8_t>(), lamp["b"].get<uint8_t>()};
}

struct ConsoleShow {
    LightsReceiver receiver;
    TempDirectory folder;
    int port = free_port();
    std::optional<ProgramRun> run;

    ConsoleShow(const std::string& name, std::vector<std::string> arguments, const std::string& choreography = {})
        : folder("e2e-console-" + name, {.keepAfterFailure = true})
    {
        lay_out_production(folder.path(), stepped_front_options(receiver.port()));
        // An empty text leaves the folder as lay_out_production made it; only the edit test passes
        // its own choreography.
        if (!choreography.empty()) {
            write_text_file(folder.file("choreography.txt"), choreography);
        }
        arguments.insert(arguments.end(), {"--console", "127.0.0.1:" + std::to_string(port)});
        // Started last, once the folder's files and the argument list are complete, since the
        // arguments are moved away here.
        run.emplace(ProgramRun::Options{ZARMUN_PROGRAM, folder.path(), false, {}, std::move(arguments)});
    }

    // A new client for each request, so a thread holding a stream open shares no connection with
    // the test's other requests. The read timeout bounds the wait on a server that has stopped
    // answering.
    std::unique_ptr<httplib::Client> client() const
    {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", port);
        client->set_read_timeout(30s);
        return client;
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }

    // No answer and an answer other than 200 both give nullopt, so state_when can begin polling
    // before the program listens and simply try again.
    std::optional<json> state() const
    {
        const httplib::Result result = client()->Get("/api/state");
        if (!result || result->status != 200) {
            return std::nullopt;
        }
        return json::parse(result->body);
    }

    // Polls the state until `wanted` holds of it, or the program ends.
    json state_when(const std::function<bool(const json&)>& wanted, std::chrono::seconds timeout = 120s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::optional<json> seen;
        // A program that has ended will never show the wanted state, so the wait stops at once
        // instead of running to the timeout.
        while (std::chrono::steady_clock::now() < deadline && !run->has_exited()) {
            seen = state();
            if (seen && wanted(*seen)) {
                return *seen;
            }
            std::this_thread::sleep_for(20ms);
        }
        // The failure carries the last state and the program's output, and the test goes on. What
        // is returned then is the last state seen, not one that satisfies the condition.
        ADD_FAILURE() << "the state never showed what was waited for; last: " << (seen ? seen->dump() : "none") << "\n"
                      << pass_output_on(*run);
        return seen.value_or(json::object());
    }

    // Frames are being published (the first ones are a frame's too).
    void wait_until_playing()
    {
        state_when([](const json& state) { return state["fps"].get<double>() > 0.0; });
    }

    // Posts to the command endpoint with the Origin that post adds. Extra headers are for requests
    // that should be refused, such as one with a foreign Host.
    httplib::Result command(const std::string& body, httplib::Headers headers = {}) const
    {
        return post("/api/command", body, std::move(headers));
    }

    httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers = {}) const
    {
        // The console's own address, as a page served by it would send. It stays right when a
        // caller replaces Host, so a refusal then comes from the Host alone.
        headers.emplace("Origin", "http://" + host());
        return client()->Post(path.c_str(), headers, body, "application/json");
    }

    // The last datagram's first front lamp, once it is `wanted` or after a while.
    LightColour front_colour_sent(const LightColour& wanted)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        // The count is tested first because back() needs at least one datagram.
        while (std::chrono::steady_clock::now() < deadline &&
               (receiver.count() == 0 || first_front_colour(receiver.received().back()) != wanted)) {
            std::this_thread::sleep_for(10ms);
        }
        // After the deadline this is still the last colour sent, so the caller's comparison shows
        // the actual value. With no datagram at all it is a default colour.
        return receiver.count() == 0 ? LightColour{} : first_front_colour(receiver.received().back());
    }

    // Waits until the program has said `times` times that it read track
    // files again; false if it ends or does not within 30 s.
    bool says_tracks_read_again(size_t times)
    {
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (std::chrono::steady_clock::now() < deadline && !run->has_exited()) {
            const std::string output = run->output();
            size_t found = 0;
            for (size_t at = output.find("Tracks read again"); at != std::string::npos;
                 at = output.find("Tracks read again", at + 1)) {
                ++found;
            }
            if (found >= times) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // The ASSERT inside returns from this helper only; the calling test goes on, which lets the
    // stream test still join its reader thread.
    void end_with_signal()
    {
        run->send_signal(SIGTERM);
        const std::optional<int> status = run->wait_for_exit(30s);
        // Before the checks, so the output is there whichever of them fails.
        pass_output_on(*run);
        ASSERT_TRUE(status.has_value()) << "still running after SIGTERM: " << run->ending();
        EXPECT_EQ(*status, 0);
    }
};

// A request without a response becomes -1, so comparing with an expected status fails plainly
// instead of dereferencing an empty result.
int status_of(const httplib::Result& result)
{
    return result ? result->status : -1;
}

TEST(ConsoleRun, APortInUseEndsTheRunBeforeAnythingOpens)
{
    // Lives until the end of the test, so the port stays taken for the whole run of the program.
    const ListeningSocket taken;
    // Port 0 means the helper could not listen, and then there would be no conflict to test.
    ASSERT_GT(taken.port(), 0);
    LightsReceiver receiver;
    const TempDirectory folder("e2e-console-port-in-use", {.keepAfterFailure = true});
    FixtureOptions options;
    options.lightsPort = receiver.port();
    lay_out_production(folder.path(), options);
    // No display: a window would be refused, so only the console can end it.
    ProgramRun run({ZARMUN_PROGRAM, folder.path(), true, {}, {"--console", std::to_string(taken.port())}});
    const std::optional<int> status = run.wait_for_exit(60s);
    ASSERT_TRUE(status.has_value()) << run.ending();
    EXPECT_EQ(*status, 1);
    // The whole output is compared, so nothing else may be printed. The argument was a bare port,
    // and the message shows that it stands for 127.0.0.1.
    EXPECT_EQ(run.output(),
              "console: cannot listen on 127.0.0.1:" + std::to_string(taken.port()) + ": Address already in use\n");
    // Gives a datagram still on its way time to arrive before the count is taken.
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(receiver.count(), 0u) << "the lights were opened";
}

TEST(ConsoleRun, TheStreamFollowsTheShowAndACommandMovesIt)
{
    // Ten seconds in, the front plays 0.5, and its next step is at 40 s. That leaves room to tell
    // a show that merely plays on from one that was moved.
    ConsoleShow show("seek", {"--rehearse", "--from", "10"});
    show.wait_until_playing();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(show.run->output().find("console: http://127.0.0.1:" + std::to_string(show.port) + "/\n"),
              std::string::npos)
        << show.run->output();

    // A whole state first, then states whose time grows.
    std::vector<json> states;
    // A chunk from the network can end inside an event or hold several. Whatever has no blank line
    // after it yet waits here for the next chunk.
    std::string pending;
    show.client()->Get("/api/events", [&](const char* data, size_t length) {
        pending.append(data, length);
        for (size_t end = pending.find("\n\n"); end != std::string::npos; end = pending.find("\n\n")) {
            const std::string block = pending.substr(0, end);
            pending.erase(0, end + 2);
            // The prefix is 19 characters, 13 for the event line with its newline and 6 for "data:
            // ", so the JSON starts at 19.
            if (block.starts_with("event: state\ndata: ")) {
                states.push_back(json::parse(block.substr(19)));
            }
        }
        // Returning false ends the request. The size is tested first, because back() and front()
        // need an element. The time must have grown, since successive events may carry the same
        // one.
        return states.size() < 2 || states.back()["time"] <= states.front()["time"];
    });
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front()["lamps"].size(), 24u);
    EXPECT_EQ(states.front()["transport"], true);
    EXPECT_EQ(states.front()["outputs"]["datagram"], true);
    EXPECT_EQ(states.front()["outputs"]["dmx"], "unused");
    EXPECT_GE(states.front()["time"].get<double>(), 10.0);
    // Below 40 s the front is still on its first key, which the lamp colour checked next depends
    // on.
    EXPECT_LT(states.front()["time"].get<double>(), 40.0);
    EXPECT_EQ(lamp_colour(states.front()["lamps"][0]), light_colour(0.5f));

    // Refused commands change nothing: the show plays on, where it was.
    const double before = show.state()->at("time").get<double>();
    // Three different reasons: a foreign Host, a time past the show's end, and JSON without its
    // closing brace.
    EXPECT_EQ(status_of(show.command(R"({"command": "pause"})", {{"Host", "evil.example"}})), 403);
    EXPECT_EQ(status_of(show.command(R"({"command": "seek_to", "seconds": 200})")), 400);
    EXPECT_EQ(status_of(show.command(R"({"command": "seek_to")")), 400);
    // Time passing the earlier value shows that the pause was not carried out.
    const json later = show.state_when([&](const json& state) { return state["time"].get<double>() > before; });
    EXPECT_EQ(later["paused"], false);
    EXPECT_LT(later["time"].get<double>(), 40.0) << "a refused seek moved the show";

    // A seek lands, and the lights follow it.
    ASSERT_EQ(status_of(show.command(R"({"command": "seek_to", "seconds": 61.0})")), 200);
    // The show is playing, so the time is already a little past 61 when it is seen. The upper
    // bound of 100 s is where the front would step again.
    const json moved = show.state_when([](const json& state) { return state["time"].get<double>() >= 61.0; });
    EXPECT_LT(moved["time"].get<double>(), 100.0);
    EXPECT_EQ(lamp_colour(moved["lamps"][0]), light_colour(1.0f));
    // The frame's datagram went out before its state was published.
    EXPECT_EQ(show.front_colour_sent(light_colour(1.0f)), light_colour(1.0f));

    // Paused, the time holds; a seek by goes from there.
    ASSERT_EQ(status_of(show.command(R"({"command": "pause"})")), 200);
    // The show ran on until the pause took effect, so the time it was held at is read back and
    // used as the base for the relative seek.
    const json held = show.state_when([](const json& state) { return state["paused"] == true; });
    ASSERT_EQ(status_of(show.command(R"({"command": "seek_by", "seconds": -30})")), 200);
    // Waits for any change rather than for the exact sum, which rounding could miss; the next line
    // checks it within a millisecond. Held at 63.2, for instance, the show goes to 33.2.
    const json back = show.state_when([&](const json& state) { return state["time"] != held["time"]; });
    EXPECT_NEAR(back["time"].get<double>(), held["time"].get<double>() - 30.0, 1e-3);
    EXPECT_EQ(back["paused"], true);
    // A relative seek past the start is accepted and stops at 0, unlike a seek_to outside the
    // show, which is refused.
    ASSERT_EQ(status_of(show.command(R"({"command": "seek_by", "seconds": -1000})")), 200);
    EXPECT_EQ(show.state_when([](const json& state) { return state["time"] == 0.0; })["paused"], true);

    // A stop with a stream open ends the run as ever.
    std::thread reader([&] { show.client()->Get("/api/events", [](const char*, size_t) { return true; }); });
    // Time for the reader's stream to open; without it the signal could come first and the test
    // would prove nothing.
    std::this_thread::sleep_for(200ms);
    show.end_with_signal();
    reader.join();
}

TEST(ConsoleRun, TracksReadAgainAreAnotherVersion)
{
    ConsoleShow show("tracks", {"--rehearse", "--from", "5"});
    show.wait_until_playing();
    ASSERT_FALSE(HasFatalFailure());
    const json first = json::parse(show.client()->Get("/api/tracks")->body);
    // The tracks loaded at the start are version 1, so the reading after the file is replaced must
    // be version 2.
    EXPECT_EQ(first["version"], 1);
    EXPECT_EQ(first["tracks"].size(), std::size(track_names::production_tracks));

    // Replaces the file under the running program with a single key: row 0, value 0.25,
    // interpolation 2, which the JSON calls "smooth".
    ASSERT_TRUE(write_track_file((show.folder.path() / "sync_LightRight.track").string(), {{0, 0.25f, 2}}));
    const json state = show.state_when([](const json& state) { return state["tracksVersion"] == 2; });
    EXPECT_EQ(state["tracksVersion"], 2);
    const json tracks = json::parse(show.client()->Get("/api/tracks")->body);
    EXPECT_EQ(tracks["version"], 2);
    bool found = false;
    // Found by name, so the test doesn't depend on the order the tracks are listed in.
    for (const json& track : tracks["tracks"]) {
        if (track["name"] == "LightRight") {
            found = true;
            EXPECT_EQ(track["keys"], json::parse(R"([{"row": 0, "value": 0.25, "interpolation": "smooth"}])"));
        }
    }
    EXPECT_TRUE(found) << tracks.dump();
    const json values = json::parse(show.client()->Get("/api/values?time=1")->body);
    // A single key holds its value at other times too, so 1 s gives 0.25. LightFront keeps its
    // 0.5, because only the one file changed.
    EXPECT_EQ(values["values"]["LightRight"], 0.25);
    EXPECT_EQ(values["values"]["LightFront"], 0.5);
    show.end_with_signal();
}

TEST(ConsoleRun, WithoutRehearseTheTransportIsRefused)
{
    ConsoleShow show("no-transport", {"--from", "20"});
    show.wait_until_playing();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(show.state()->at("transport"), false);
    const double before = show.state()->at("time").get<double>();
    // Both bodies are well formed and in range, so the 409 can only come from the missing
    // rehearsal.
    for (const char* body : {R"({"command": "pause"})", R"({"command": "seek_to", "seconds": 100})"}) {
        const httplib::Result result = show.command(body);
        ASSERT_EQ(status_of(result), 409) << body;
        EXPECT_EQ(json::parse(result->body), json::parse(R"({"error": "the transport needs --rehearse"})"));
    }
    // Time must move on by more than the earlier reading, which a pause would prevent, while a
    // seek to 100 would break the 40 s bound below.
    const json later = show.state_when([&](const json& state) { return state["time"].get<double>() > before + 0.2; });
    EXPECT_EQ(later["paused"], false);
    EXPECT_LT(later["time"].get<double>(), 40.0);
    show.end_with_signal();
}

TEST(ConsoleRun, InARehearsalAnEditChangesTheLightsAndASaveWritesTheTrack)
{
    const std::string choreography = "# the fixture's lights\n"
                                     "track LightFront\n"
                                     "0s     0.5  step   # dim at the start\n"
                                     "40s    1    step\n"
                                     "100s   2.5  step\n";
    ConsoleShow show("edit", {"--rehearse", "--from", "10"}, choreography);
    show.wait_until_playing();
    ASSERT_FALSE(HasFatalFailure());

    // Held at 20 s (row 200), where the front plays the first key.
    ASSERT_EQ(status_of(show.command(R"({"command": "pause"})")), 200);
    ASSERT_EQ(status_of(show.command(R"({"command": "seek_to", "seconds": 20})")), 200);
    const json held = show.state_when([](const json& state) { return state["paused"] == true && state["time"] == 20.0; });
    EXPECT_EQ(lamp_colour(held["lamps"][0]), light_colour(0.5f));
    ASSERT_EQ(held["edit"]["editable"], true) << held.dump();
    const uint64_t revision = held["edit"]["revision"].get<uint64_t>();
    const uint64_t tracksVersion = held["tracksVersion"].get<uint64_t>();

    // The first key's value changed: the lights sent at that row follow.
    const httplib::Result edited = show.post(
        "/api/edit", R"({"baseRevision": )" + std::to_string(revision) +
                         R"(, "changes": [{"track": "LightFront", "put": [{"row": 0, "value": 2.0, "interpolation": "step"}]}]})");
    ASSERT_EQ(status_of(edited), 200) << (edited ? edited->body : "");
    const json changed = show.state_when(
        [](const json& state) { return lamp_colour(state["lamps"][0]) == light_colour(2.0f); });
    EXPECT_EQ(changed["time"], 20.0);
    EXPECT_GT(changed["tracksVersion"].get<uint64_t>(), tracksVersion);
    EXPECT_EQ(changed["edit"]["unsaved"], true);
    EXPECT_EQ(show.front_colour_sent(light_colour(2.0f)), light_colour(2.0f));
    const json tracks = json::parse(show.client()->Get("/api/tracks")->body);
    EXPECT_EQ(tracks["editRevision"], revision + 1);
    bool found = false;
    for (const json& track : tracks["tracks"]) {
        if (track["name"] == "LightFront") {
            found = true;
            EXPECT_EQ(track["kind"], "light");
            EXPECT_EQ(track["keys"][0], json::parse(R"({"row": 0, "value": 2.0, "interpolation": "step"})"));
        }
    }
    EXPECT_TRUE(found) << tracks.dump();

    // Saved: the track file holds the edited keys, the text its comment.
    const httplib::Result saved = show.post("/api/save", "{}");
    ASSERT_EQ(status_of(saved), 200) << (saved ? saved->body : "");
    const TrackFileRead read =
        read_track_file(default_track_file_io(), (show.folder.path() / "sync_LightFront.track").string().c_str());
    ASSERT_EQ(read.verdict, TrackFileVerdict::whole);
    const std::vector<TrackKey> keys(read.keys.get(), read.keys.get() + read.key_count);
    const std::vector<TrackKey> expected = {{0, 2.0f, 0}, {400, 1.0f, 0}, {1000, 2.5f, 0}};
    ASSERT_EQ(keys.size(), expected.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_TRUE(same_track_key(keys[i], expected[i])) << "key " << i;
    }
    const std::string text = read_text(show.folder.file("choreography.txt"));
    EXPECT_NE(text.find("# dim at the start"), std::string::npos) << text;
    EXPECT_NE(text.find("# the fixture's lights"), std::string::npos) << text;
    EXPECT_EQ(show.state_when([](const json& state) { return state["edit"]["unsaved"] == false; })["edit"]["message"],
              "saved choreography.txt and 1 track");

    // Saved again and undone at once: the rehearsal reads the saved file
    // again after the undo, and the show keeps the undo's keys over it.
    ASSERT_TRUE(show.says_tracks_read_again(1)); // the first save's file
    const uint64_t savedRevision = json::parse(saved->body)["revision"].get<uint64_t>();
    ASSERT_EQ(status_of(show.post("/api/edit", R"({"baseRevision": )" + std::to_string(savedRevision) +
                                                   R"(, "changes": [{"track": "LightFront", "put": [{"row": 0, "value": 3.0, "interpolation": "step"}]}]})")),
              200);
    ASSERT_EQ(status_of(show.post("/api/save", "{}")), 200);
    ASSERT_EQ(status_of(show.post("/api/edit", R"({"undo": true})")), 200);
    ASSERT_TRUE(show.says_tracks_read_again(2));
    // A state at a time asked for after that is of a frame after the reading.
    ASSERT_EQ(status_of(show.command(R"({"command": "seek_to", "seconds": 21})")), 200);
    const json undone = show.state_when([](const json& state) { return state["time"] == 21.0; });
    EXPECT_EQ(lamp_colour(undone["lamps"][0]), light_colour(2.0f)) << "the undo's value, not the saved 3.0";
    EXPECT_EQ(undone["edit"]["unsaved"], true);

    // An A-B loop: past B the show goes back to A.
    ASSERT_EQ(status_of(show.command(R"({"command": "loop", "from": 30, "to": 31})")), 200);
    ASSERT_EQ(status_of(show.command(R"({"command": "seek_to", "seconds": 30})")), 200);
    ASSERT_EQ(status_of(show.command(R"({"command": "resume"})")), 200);
    bool pastMiddle = false;
    const json looped = show.state_when([&](const json& state) {
        const double time = state["time"].get<double>();
        pastMiddle = pastMiddle || time >= 30.5;
        return pastMiddle && time < 30.5; // came back
    });
    EXPECT_GE(looped["time"].get<double>(), 30.0);
    EXPECT_EQ(looped["loop"], json::parse(R"({"from": 30.0, "to": 31.0})"));
    ASSERT_EQ(status_of(show.command(R"({"command": "loop_off"})")), 200);
    EXPECT_TRUE(show.state_when([](const json& state) { return state["loop"].is_null(); })["loop"].is_null());
    show.end_with_signal();
}

} // namespace
