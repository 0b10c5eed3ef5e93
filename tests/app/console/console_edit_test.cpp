// Editing the choreography through the console's server in this process, on
// a free local port, with the production folder a fresh temporary one: every
// refused edit answers its reason and changes nothing; edits, undo and redo
// change the keys the show is handed; a save writes whole files that read
// back to the edited keys and keeps the text's comments; a text changed on
// disk is never overwritten; two pages see each other's revisions.
#include "app/choreography_edit/edit_session.h"
#include "app/console/console_server.h"
#include "app/console/console_state.h"
#include "app/settings/production_files.h"
#include "sync/track_file_reader.h"
#include "sync/track_names.h"
#include "tests/support/temp_directory.h"
#include "tests/support/track_key_expectations.h"
#include "tools/track-compiler/choreography_parser.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using nlohmann::json;

namespace {

const std::string choreography = "# the show's lights\n"
                                 "track LightFront\n"
                                 "0s      0.5   step   # dim at the start\n"
                                 "40s     1     step\n"
                                 "100s    2.5   step\n"
                                 "\n"
                                 "track Z\n"
                                 "1s 0 smooth\n"
                                 "2.6s 1 step\n";

// The keys of the text above as row, value and interpolation. The interpolation is a number: 0
// step, 1 linear, 2 smooth, 3 ramp, in the order json_keys uses.
const std::vector<TrackKey> front_keys = {{0, 0.5f, 0}, {400, 1.0f, 0}, {1000, 2.5f, 0}};
const std::vector<TrackKey> z_keys = {{10, 0.0f, 2}, {26, 1.0f, 0}};

// The index is valid for the production's names and for the list in /api/tracks alike, because
// take_edits publishes the tracks in the order of the names. An unknown name marks the test failed
// and yields 0, so the caller goes on with the first track.
size_t track_index(const std::string& name)
{
    const auto& names = track_names::production_tracks;
    for (size_t i = 0; i < std::size(names); ++i) {
        if (name == names[i]) {
            return i;
        }
    }
    ADD_FAILURE() << "no track " << name;
    return 0;
}

// The keys are copied into the vector before the read result, which owns them, goes out of scope.
// A verdict other than whole fails the test but does not stop it.
std::vector<TrackKey> track_file_keys(const std::filesystem::path& path)
{
    const TrackFileRead read = read_track_file(default_track_file_io(), path.string().c_str());
    EXPECT_EQ(read.verdict, TrackFileVerdict::whole) << path;
    return {read.keys.get(), read.keys.get() + read.key_count};
}

// Runs the written text through the choreography compiler's own parser, so a saved text is judged
// by the keys it compiles to and not by its spelling.
std::vector<TrackKey> text_keys(const std::string& text, const std::string& track)
{
    const Choreography parsed = parse_choreography(text);
    EXPECT_TRUE(parsed.errors.empty()) << text;
    for (const TrackText& candidate : parsed.tracks) {
        if (candidate.name == track) {
            return candidate.keys;
        }
    }
    ADD_FAILURE() << "the text has no track " << track;
    return {};
}

// Turns the server's JSON back into keys that can be compared with the tables above.
std::vector<TrackKey> json_keys(const json& keys)
{
    // The position in this list is the interpolation's number, so the order must stay: smooth is
    // third and gives 2. A name not in the list gives 4, which no expected key has.
    const char* names[] = {"step", "linear", "smooth", "ramp"};
    std::vector<TrackKey> result;
    for (const json& key : keys) {
        const auto name = std::find(std::begin(names), std::end(names), key["interpolation"].get<std::string>());
        result.push_back({key["row"].get<int32_t>(), key["value"].get<float>(), int32_t(name - std::begin(names))});
    }
    return result;
}

// The order of the members matters. The server is given the state and a raw pointer to the
// session, so it is declared after both and destroyed before them, and the temporary folder
// outlives all three.
struct EditServed {
    TempDirectory folder{"console-edit", {.keepAfterFailure = true}};
    ConsoleState state{true};
    // Stays null when the fixture is made without a session. The server then gets a null pointer
    // and refuses editing.
    std::unique_ptr<EditSession> session;
    std::unique_ptr<ConsoleServer> server;
    uint64_t shownRevision = 0;

    explicit EditServed(const std::string& text = choreography, bool withSession = true)
    {
        // The text must be on disk before the session is made on the folder, since the session
        // loads it from there. With no text given, no file is written.
        if (!text.empty()) {
            write_text_file(folder.file(choreography_file), text);
        }
        if (withSession) {
            session = std::make_unique<EditSession>(folder.path());
        }
        // Port 0 lets the system choose a free port, so tests can run side by side. The real
        // number is known only after the start, which is why client and host ask the server for
        // it.
        server = std::make_unique<ConsoleServer>(state, ConsoleAccessRules{"127.0.0.1", 0, {}}, session.get());
        EXPECT_EQ(server->start(), "");
        // Publishes the keys of the text just loaded, so that a test's first request already finds
        // the tracks at revision 1.
        take_edits();
    }

    // What the frame loop does: the newest keys, published as the tracks.
    void take_edits()
    {
        // Null means that there is no session or nothing newer than what was shown. In both cases
        // the tracks published last stay as they are.
        const std::shared_ptr<const EditedKeys> edited = session ? session->take_newer(shownRevision) : nullptr;
        if (!edited) {
            return;
        }
        // Each publication builds a new object, so the tracks handed over earlier are not changed
        // under a request that may still be reading them.
        auto tracks = std::make_shared<ConsoleTracks>();
        tracks->version = edited->revision;
        tracks->editRevision = edited->revision;
        // Names and edited tracks are paired by index alone, so the session must keep its tracks
        // in the order of production_tracks.
        for (size_t i = 0; i < edited->tracks.size(); ++i) {
            tracks->tracks.push_back({track_names::production_tracks[i], edited->tracks[i]});
        }
        state.publish_tracks(std::move(tracks));
    }

    // Every request gets a client of its own, so no connection is carried from one to the next.
    // The timeouts turn a server that stops answering into a failed request instead of a test that
    // hangs.
    std::unique_ptr<httplib::Client> client() const
    {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
        client->set_read_timeout(30s);
        client->set_connection_timeout(30s);
        return client;
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(server->port()); }

    // Sends the request as a page of this server would, then does the frame loop's part. The
    // headers are taken by value because the Origin is added to them; a test can pass another Host
    // and still have the right Origin.
    httplib::Result post(const std::string& path, const std::string& body, httplib::Headers headers = {},
                         const std::string& type = "application/json")
    {
        headers.emplace("Origin", "http://" + host());
        httplib::Result result = client()->Post(path.c_str(), headers, body, type.c_str());
        // Without this a following get of the tracks would still show the keys from before the
        // edit, since nothing else in the test publishes them.
        take_edits();
        return result;
    }

    // A status other than 200 marks the test failed, but the body is still parsed and returned.
    // With no answer at all the result is a null JSON value.
    json get(const std::string& path) const
    {
        const httplib::Result result = client()->Get(path.c_str());
        EXPECT_TRUE(result && result->status == 200) << path;
        return result ? json::parse(result->body) : json();
    }

    json edit_state() const { return get("/api/state")["edit"]; }

    // Reads the keys the long way round, from the session through the published tracks and the
    // server's JSON, so a comparison covers that whole path.
    std::vector<TrackKey> shown_keys(const std::string& name) const
    {
        return json_keys(get("/api/tracks")["tracks"][track_index(name)]["keys"]);
    }
};

// A request that got no answer yields -1, which equals no HTTP status, so the comparison fails
// without dereferencing an empty result.
int status_of(const httplib::Result& result)
{
    return result ? result->status : -1;
}

// Builds an edit that puts one key on LightFront. std::to_string writes a double with six
// decimals, so 2.0 is sent as 2.000000, which JSON reads as the same number.
std::string put_front(uint64_t base, int row, double value, const std::string& interpolation = "step")
{
    return R"({"baseRevision": )" + std::to_string(base) + R"(, "changes": [{"track": "LightFront", "put": [{"row": )" +
           std::to_string(row) + R"(, "value": )" + std::to_string(value) + R"(, "interpolation": ")" + interpolation +
           R"("}]}]})";
}

// The error is the whole reason and is compared for equality, so a change of wording in the server
// has to be made here too. The label names the case in a failure, since some bodies are hard to
// read or hold a NUL.
struct RefusedEdit {
    const char* label;
    std::string body;
    int status;
    std::string error; // the whole reason
};

// Status 400 is for a body that is wrong in itself. Status 409 is for a well-formed request that
// does not fit the present state: a stale revision, or nothing to undo or redo. The last row is
// 1220, 122 seconds at ten rows each, so 1221 is the first refused. 1e300 is a valid double but
// far beyond a float, whose largest value is about 3.4e38.
std::vector<RefusedEdit> refused_edits()
{
    // The opening of an edit on revision 1, which a freshly loaded text has, so a case built on it
    // is refused for its change and not as stale. The list is left open, and each case closes it.
    const std::string change = R"({"baseRevision": 1, "changes": [)";
    return {
        {"malformed JSON", "{\"baseRevision\": 1,", 400, "the body is not JSON"},
        {"not an object", "[1]", 400, "the body is not a JSON object"},
        {"a NUL", std::string("{}\0", 3), 400, "the body is not JSON: it holds a NUL"},
        {"an unknown key", R"({"baseRevision": 1, "changes": [], "force": true})", 400,
         "unknown key \"force\" in an edit"},
        {"no base revision", R"({"changes": [{"track": "Z", "remove": [10]}]})", 400,
         "an edit needs \"baseRevision\", a whole number"},
        {"a negative base revision", R"({"baseRevision": -1, "changes": [{"track": "Z", "remove": [10]}]})", 400,
         "an edit needs \"baseRevision\", a whole number"},
        {"empty changes", change + "]}", 400, "an edit needs \"changes\", a list of at least one change"},
        {"changes not a list", R"({"baseRevision": 1, "changes": {}})", 400,
         "an edit needs \"changes\", a list of at least one change"},
        {"a track not of the production", change + R"({"track": "LightTop", "remove": [0]}]})", 400,
         "\"LightTop\" is not one of the production's tracks"},
        {"a track in another case", change + R"({"track": "lightfront", "remove": [0]}]})", 400,
         "\"lightfront\" is not one of the production's tracks"},
        {"an unknown key in a change", change + R"({"track": "Z", "move": [10]}]})", 400,
         "unknown key \"move\" in a change"},
        {"a row not an integer",
         change + R"({"track": "Z", "put": [{"row": 160.5, "value": 1, "interpolation": "step"}]}]})", 400,
         "track Z: a row is an integer from 0 to 1220"},
        {"a row before the start",
         change + R"({"track": "Z", "put": [{"row": -1, "value": 1, "interpolation": "step"}]}]})", 400,
         "track Z: a row is an integer from 0 to 1220"},
        {"a row past the end",
         change + R"({"track": "Z", "put": [{"row": 1221, "value": 1, "interpolation": "step"}]}]})", 400,
         "track Z: a row is an integer from 0 to 1220"},
        {"a removed row past the end", change + R"({"track": "Z", "remove": [5000]}]})", 400,
         "track Z: a row is an integer from 0 to 1220"},
        {"a value not a number",
         change + R"({"track": "Z", "put": [{"row": 5, "value": "1", "interpolation": "step"}]}]})", 400,
         "track Z: a value is a finite number"},
        {"a value beyond a float",
         change + R"({"track": "Z", "put": [{"row": 5, "value": 1e300, "interpolation": "step"}]}]})", 400,
         "track Z: a value is a finite number"},
        {"a value missing", change + R"({"track": "Z", "put": [{"row": 5, "interpolation": "step"}]}]})", 400,
         "track Z: a value is a finite number"},
        {"an unknown interpolation",
         change + R"({"track": "Z", "put": [{"row": 5, "value": 1, "interpolation": "wobble"}]}]})", 400,
         "track Z: the interpolation is one of step, linear, smooth, ramp"},
        {"an unknown key in a key",
         change + R"({"track": "Z", "put": [{"row": 5, "value": 1, "interpolation": "step", "colour": 1}]}]})", 400,
         "unknown key \"colour\" in a key of Z"},
        {"a removed row with no key", change + R"({"track": "Z", "remove": [11]}]})", 400,
         "track Z: no key at row 11 to remove"},
        {"the second change refused, the first not applied",
         change + R"({"track": "Z", "remove": [10]}, {"track": "LightFront", "remove": [1]}]})", 400,
         "track LightFront: no key at row 1 to remove"},
        {"a stale base revision", R"({"baseRevision": 0, "changes": [{"track": "Z", "remove": [10]}]})", 409,
         "the choreography changed meanwhile (revision 1); showing it now"},
        {"an undo with nothing to undo", R"({"undo": true})", 409, "nothing to undo"},
        {"a redo with nothing to redo", R"({"redo": true, "baseRevision": 1})", 409, "nothing to redo"},
        {"an undo not true", R"({"undo": 1})", 400, "\"undo\" is true when given"},
        {"an undo with another key", R"({"undo": true, "changes": []})", 400, "unknown key \"changes\" in an undo"},
    };
}

TEST(ConsoleEdit, EveryRefusedEditAnswersItsReasonAndChangesNothing)
{
    // One server takes all the cases in turn. A refused edit that did change something would
    // therefore also upset the cases after it, such as those that expect nothing to undo.
    EditServed served;
    const json tracksBefore = served.get("/api/tracks");
    // The bodies in the table name revision 1 as their base, so the test has no meaning if the
    // text was loaded at another one.
    ASSERT_EQ(tracksBefore["editRevision"], 1);
    for (const RefusedEdit& refused : refused_edits()) {
        SCOPED_TRACE(refused.label);
        const httplib::Result result = served.post("/api/edit", refused.body);
        // Stops the test on a wrong status, and also on no answer, before the result is
        // dereferenced below.
        ASSERT_EQ(status_of(result), refused.status) << (result ? result->body : "");
        EXPECT_EQ(json::parse(result->body), json({{"error", refused.error}}));
        EXPECT_EQ(result->get_header_value("Content-Type"), "application/json");
        const json edit = served.edit_state();
        EXPECT_EQ(edit["revision"], 1);
        EXPECT_EQ(edit["unsaved"], false);
        // A refused edit must not leave a step in the undo history either, not even when the first
        // of its two changes was valid.
        EXPECT_EQ(edit["canUndo"], false);
        // Compares the complete answer, so a change to a track the edit did not name would show as
        // well.
        EXPECT_EQ(served.get("/api/tracks"), tracksBefore);
    }
    EXPECT_EQ(read_text(served.folder.file(choreography_file)), choreography);
}

TEST(ConsoleEdit, RefusedRequestsOfOtherKindsChangeNothing)
{
    EditServed served;
    // This edit would be taken if sent normally, so the 403 answers below come from the Host or
    // the content type and not from the body.
    const std::string edit = put_front(1, 5, 2.0);
    EXPECT_EQ(status_of(served.post("/api/edit", edit, {{"Host", "elsewhere.example:80"}})), 403);
    EXPECT_EQ(status_of(served.post("/api/edit", edit, {}, "text/plain")), 403);
    EXPECT_EQ(status_of(served.post("/api/save", "{}", {{"Host", "elsewhere.example:80"}})), 403);
    EXPECT_EQ(status_of(served.post("/api/reload", "{}", {}, "text/plain")), 403);
    // Save and reload take an empty object. A list, or an object with a key they do not know, is
    // refused, so a page cannot ask for a forced save.
    for (const char* body : {"", "[]", R"({"force": true})"}) {
        EXPECT_EQ(status_of(served.post("/api/save", body)), 400) << body;
        EXPECT_EQ(status_of(served.post("/api/reload", body)), 400) << body;
    }
    // An edit may be up to 256 KiB, any other body up to 4096 bytes.
    const std::string padded = R"({"baseRevision": 1, "pad": ")" + std::string(300 * 1024, 'x') + "\"}";
    // The padding alone is 300 * 1024 = 307200 bytes, above the 262144 of 256 KiB. The size is
    // refused with 413 before the unknown key could be answered with 400.
    EXPECT_EQ(status_of(served.post("/api/edit", padded)), 413);
    EXPECT_EQ(status_of(served.post("/api/save", R"({"pad": ")" + std::string(5000, 'x') + "\"}")), 413);
    EXPECT_EQ(served.edit_state()["revision"], 1);
    EXPECT_EQ(served.edit_state()["unsaved"], false);

    // A paste of many keys fits.
    std::string many = R"({"baseRevision": 1, "changes": [{"track": "LightBack", "put": [)";
    // One key on each row from 0 to 1220 makes 1221 keys, the most one track can get through
    // edits. The comma goes before every key but the first, since JSON allows none at the end.
    for (int row = 0; row <= 1220; ++row) {
        many += (row > 0 ? "," : "") + std::string(R"({"row": )") + std::to_string(row) +
                R"(, "value": 0.25, "interpolation": "linear"})";
    }
    many += "]}]}";
    // Makes sure the body, about 67000 bytes, is over the limit for other requests. Otherwise the
    // 200 below would not show that edits have a larger one.
    ASSERT_GT(many.size(), 4096u);
    EXPECT_EQ(status_of(served.post("/api/edit", many)), 200);
    EXPECT_EQ(served.shown_keys("LightBack").size(), 1221u);
}

TEST(ConsoleEdit, WithoutARehearsalOrATextEditingIsRefused)
{
    EditServed noSession(choreography, false);
    for (const char* path : {"/api/edit", "/api/save", "/api/reload"}) {
        // The edit sent is well formed, so the refusal can only be about the missing session.
        const httplib::Result result =
            noSession.post(path, path == std::string("/api/edit") ? put_front(1, 5, 2) : "{}");
        ASSERT_EQ(status_of(result), 409) << path;
        EXPECT_EQ(json::parse(result->body), json({{"error", "editing needs --rehearse"}}));
    }
    EXPECT_EQ(noSession.edit_state()["editable"], false);

    // Here there is a session but its folder holds no choreography, a different reason with a
    // message of its own. The message appears in the edit's answer and in the state, so a page can
    // show it before anyone tries to edit.
    EditServed noText("");
    const httplib::Result result = noText.post("/api/edit", put_front(0, 5, 2));
    ASSERT_EQ(status_of(result), 409);
    EXPECT_EQ(json::parse(result->body), json({{"error", "no choreography.txt beside the tracks: editing is off"}}));
    EXPECT_EQ(status_of(noText.post("/api/save", "{}")), 409);
    EXPECT_EQ(noText.edit_state()["editable"], false);
    EXPECT_EQ(noText.edit_state()["message"], "no choreography.txt beside the tracks: editing is off");
    // The refused save must not have created a text or any track file.
    EXPECT_EQ(names_in(noText.folder.path()), std::vector<std::string>{});
}

TEST(ConsoleEdit, AnEditChangesTheKeysAndUndoRedoMoveThroughThem)
{
    EditServed served;
    json tracks = served.get("/api/tracks");
    EXPECT_EQ(tracks["tracks"][track_index("LightFront")]["kind"], "light");
    EXPECT_EQ(tracks["tracks"][track_index("Z")]["kind"], "letter");
    EXPECT_EQ(tracks["tracks"][track_index("planetRot")]["kind"], "planet");
    expect_keys(served.shown_keys("LightFront"), front_keys);
    // At 10 s, row 100, the key at row 0 still holds: it is a step, so its 0.5 lasts until row
    // 400.
    EXPECT_EQ(served.get("/api/values?time=10")["values"]["LightFront"], 0.5);

    // A move: the key at 40 s goes to 20 s, with another value.
    const httplib::Result moved =
        served.post("/api/edit", R"({"baseRevision": 1, "changes": [{"track": "LightFront", "remove": [400],
                        "put": [{"row": 200, "value": 1.5, "interpolation": "linear"}]}]})");
    ASSERT_EQ(status_of(moved), 200) << moved->body;
    EXPECT_EQ(json::parse(moved->body), json({{"ok", true}, {"revision", 2}}));
    // The key at row 400 is gone and one at row 200 has come, with 1 for linear. A move is a
    // remove and a put in the same change, so it is one step to undo.
    const std::vector<TrackKey> movedKeys = {{0, 0.5f, 0}, {200, 1.5f, 1}, {1000, 2.5f, 0}};
    expect_keys(served.shown_keys("LightFront"), movedKeys);
    expect_keys(served.shown_keys("Z"), z_keys);
    EXPECT_EQ(served.get("/api/tracks")["editRevision"], 2);
    EXPECT_EQ(served.get("/api/values?time=20")["values"]["LightFront"], 1.5);
    // 60 s is row 600, halfway between row 200 with 1.5 and row 1000 with 2.5, so the linear key
    // gives 1.5 + 0.5 * 1.0 = 2.0. This shows that the values come from the edited keys.
    EXPECT_EQ(served.get("/api/values?time=60")["values"]["LightFront"], 2.0);
    json edit = served.edit_state();
    EXPECT_EQ(edit["revision"], 2);
    EXPECT_EQ(edit["unsaved"], true);
    EXPECT_EQ(edit["canUndo"], true);
    EXPECT_EQ(edit["canRedo"], false);

    // Two tracks in one step; both undone at once.
    ASSERT_EQ(status_of(served.post("/api/edit", R"({"baseRevision": 2, "changes": [
        {"track": "Z", "put": [{"row": 10, "value": 0.25, "interpolation": "ramp"}]},
        {"track": "LightFront", "remove": [0]}]})")),
              200);
    expect_keys(served.shown_keys("Z"), {{10, 0.25f, 3}, {26, 1.0f, 0}});
    expect_keys(served.shown_keys("LightFront"), {{200, 1.5f, 1}, {1000, 2.5f, 0}});

    // An undo may name its base revision, which must then be the current one. After two edits on
    // revision 1 that is 3.
    const httplib::Result undone = served.post("/api/edit", R"({"undo": true, "baseRevision": 3})");
    ASSERT_EQ(status_of(undone), 200);
    // An undo is a change like any other and takes the next number, 4, instead of going back to 2.
    // A page that still holds revision 2 is thus known to be stale.
    EXPECT_EQ(json::parse(undone->body)["revision"], 4);
    expect_keys(served.shown_keys("Z"), z_keys);
    expect_keys(served.shown_keys("LightFront"), movedKeys);
    // Without a base revision the undo applies to whatever is current.
    ASSERT_EQ(status_of(served.post("/api/edit", R"({"undo": true})")), 200);
    expect_keys(served.shown_keys("LightFront"), front_keys);
    edit = served.edit_state();
    EXPECT_EQ(edit["revision"], 5);
    // Unsaved follows the keys and not the revision: at revision 5 the keys are again those of the
    // text on disk, so there is nothing to save.
    EXPECT_EQ(edit["unsaved"], false);
    EXPECT_EQ(edit["canUndo"], false);
    EXPECT_EQ(edit["canRedo"], true);

    ASSERT_EQ(status_of(served.post("/api/edit", R"({"redo": true})")), 200);
    expect_keys(served.shown_keys("LightFront"), movedKeys);
    // Two edits were undone and one redone, so the second can still be redone.
    EXPECT_EQ(served.edit_state()["canRedo"], true);
    // A new edit forgets what could be redone.
    ASSERT_EQ(status_of(served.post("/api/edit", put_front(6, 1220, 0.0))), 200);
    // The put above started from revision 6, reached by two edits, two undos and a redo. The edit
    // that was still waiting to be redone no longer fits the keys and is dropped.
    EXPECT_EQ(served.edit_state()["canRedo"], false);
    EXPECT_EQ(status_of(served.post("/api/edit", R"({"redo": true})")), 409);
    // Nothing is written before a save.
    EXPECT_EQ(read_text(served.folder.file(choreography_file)), choreography);
}

TEST(ConsoleEdit, ASaveWritesTheTextAndTheChangedTracksWhole)
{
    EditServed served;
    // Row 0 already has a key, so the put replaces it and the track keeps three keys.
    ASSERT_EQ(status_of(served.post("/api/edit", put_front(1, 0, 2.0, "linear"))), 200);
    const httplib::Result saved = served.post("/api/save", "{}");
    ASSERT_EQ(status_of(saved), 200) << saved->body;
    // The save takes a revision of its own: 1 when loaded, 2 after the edit, 3 now. The next edit
    // must name 3 as its base.
    EXPECT_EQ(json::parse(saved->body),
              json({{"ok", true}, {"revision", 3}, {"message", "saved choreography.txt and 1 track"}}));

    const std::vector<TrackKey> edited = {{0, 2.0f, 1}, {400, 1.0f, 0}, {1000, 2.5f, 0}};
    // The track file and the text are read back separately and must hold the same keys, since the
    // show can be run from the one and edited from the other.
    expect_keys(track_file_keys(served.folder.file("sync_LightFront.track")), edited);
    const std::string text = read_text(served.folder.file(choreography_file));
    expect_keys(text_keys(text, "LightFront"), edited);
    expect_keys(text_keys(text, "Z"), z_keys);
    // This comment stands on the very line whose key was changed, so the save must rewrite the key
    // within its line and keep the rest of it.
    EXPECT_NE(text.find("# dim at the start"), std::string::npos) << text;
    EXPECT_NE(text.find("# the show's lights"), std::string::npos) << text;
    // Only the changed track is written.
    EXPECT_EQ(names_in(served.folder.path()), (std::vector<std::string>{"choreography.txt", "sync_LightFront.track"}));
    const json edit = served.edit_state();
    EXPECT_EQ(edit["unsaved"], false);
    EXPECT_EQ(edit["conflict"], false);
    EXPECT_EQ(edit["message"], "saved choreography.txt and 1 track");

    // Saved again after another edit: the text from the saved one on.
    ASSERT_EQ(
        status_of(served.post("/api/edit", R"({"baseRevision": 3, "changes": [{"track": "Z", "remove": [26]}]})")),
        200);
    // The second save must accept the text that the first one wrote. If it still compared the disk
    // with the text loaded at the start, it would report a conflict.
    ASSERT_EQ(status_of(served.post("/api/save", "{}")), 200);
    const std::string again = read_text(served.folder.file(choreography_file));
    // The first edit must survive the second save, which it would not if the new text were built
    // from the one first loaded.
    expect_keys(text_keys(again, "LightFront"), edited);
    expect_keys(text_keys(again, "Z"), {{10, 0.0f, 2}});
    expect_keys(track_file_keys(served.folder.file("sync_Z.track")), {{10, 0.0f, 2}});
}

TEST(ConsoleEdit, ATextChangedOnDiskIsNeverOverwrittenAndCanBeLoaded)
{
    EditServed served;
    // An edit is pending, so the save below has something to lose as well as something to write.
    ASSERT_EQ(status_of(served.post("/api/edit", put_front(1, 0, 2.0))), 200);
    // The same length and the same second: only the content tells.
    std::string outside = choreography;
    // Both pieces are six characters long, so the file keeps its size, and a check by size or by a
    // coarse file time would miss the change.
    outside.replace(outside.find("2.6s 1"), 6, "2.6s 3");
    replace_whole(served.folder.file(choreography_file), {outside.begin(), outside.end()});

    const httplib::Result refused = served.post("/api/save", "{}");
    ASSERT_EQ(status_of(refused), 409);
    EXPECT_EQ(json::parse(refused->body),
              json({{"error", "choreography.txt changed on disk since it was loaded; nothing was saved. Load the new "
                              "text to go on"},
                    {"conflict", true}}));
    EXPECT_EQ(read_text(served.folder.file(choreography_file)), outside);
    // No track file may appear either: the conflict has to be found before anything is written, or
    // the tracks would no longer match the text.
    EXPECT_EQ(names_in(served.folder.path()), std::vector<std::string>{"choreography.txt"});
    json edit = served.edit_state();
    EXPECT_EQ(edit["conflict"], true);
    // The refused save keeps the pending edit, still at revision 2, so whether to give it up is
    // decided by the reload.
    EXPECT_EQ(edit["unsaved"], true);
    EXPECT_EQ(edit["revision"], 2);

    // The reload drops the pending edit and takes the text from disk. The revision goes on to 3
    // instead of starting again at 1, so pages holding an older one are found stale.
    const httplib::Result reloaded = served.post("/api/reload", "{}");
    ASSERT_EQ(status_of(reloaded), 200);
    EXPECT_EQ(json::parse(reloaded->body)["revision"], 3);
    expect_keys(served.shown_keys("Z"), {{10, 0.0f, 2}, {26, 3.0f, 0}});
    expect_keys(served.shown_keys("LightFront"), front_keys);
    edit = served.edit_state();
    EXPECT_EQ(edit["conflict"], false);
    EXPECT_EQ(edit["unsaved"], false);
    // The undo history goes with the old text, since its steps belong to keys that are no longer
    // loaded.
    EXPECT_EQ(edit["canUndo"], false);

    // A text that does not parse is not loaded: 422 with its first error.
    replace_whole(served.folder.file(choreography_file), std::vector<unsigned char>{'t', 'r', 'a', 'c', 'k', '\n'});
    const httplib::Result bad = served.post("/api/reload", "{}");
    ASSERT_EQ(status_of(bad), 422);
    EXPECT_EQ(json::parse(bad->body),
              json({{"error", "choreography.txt:1: 'track' needs one name, as in: track planetX"}}));
    // The failed reload leaves the keys of the last good text in place, so the show goes on with
    // them.
    EXPECT_EQ(served.edit_state()["revision"], 3);
    expect_keys(served.shown_keys("Z"), {{10, 0.0f, 2}, {26, 3.0f, 0}});
}

TEST(ConsoleEdit, TwoPagesSeeEachOthersRevisions)
{
    EditServed served;
    // Both pages start from the same revision, 1, as if they had fetched the choreography at the
    // same time.
    const uint64_t seen = served.edit_state()["revision"].get<uint64_t>();
    ASSERT_EQ(status_of(served.post("/api/edit", put_front(seen, 5, 1.0))), 200);
    // Row 7 does not clash with the row 5 put by the first page, yet the edit is refused: the
    // revision alone decides, not the rows touched.
    const httplib::Result second = served.post("/api/edit", put_front(seen, 7, 3.0));
    ASSERT_EQ(status_of(second), 409);
    EXPECT_EQ(json::parse(second->body),
              json({{"error", "the choreography changed meanwhile (revision 2); showing it now"}}));
    const std::vector<TrackKey> first = {{0, 0.5f, 0}, {5, 1.0f, 0}, {400, 1.0f, 0}, {1000, 2.5f, 0}};
    // Row 5 is there and row 7 is not, so the refused edit left no trace.
    expect_keys(served.shown_keys("LightFront"), first);
    // The second page, having fetched again, edits on top.
    ASSERT_EQ(served.get("/api/tracks")["editRevision"], 2);
    ASSERT_EQ(status_of(served.post("/api/edit", put_front(2, 7, 3.0))), 200);
    // The three keys of the text plus one from each page, at rows 5 and 7.
    EXPECT_EQ(served.shown_keys("LightFront").size(), 5u);
}

TEST(ConsoleEdit, AnEditPastTheKeyCapIsRefused)
{
    // 1000 keys repeated 1000 times: exactly the compiler's cap.
    std::string text = "track planetX\nrepeat 1000 every row 1000\n";
    // Rows 0 to 999 fill each pass exactly, and a pass starts every 1000 rows, so no two keys
    // share a row and all 1000 * 1000 = 1000000 count. They run far past row 1220, which limits
    // the rows an edit names and not those of a loaded text.
    for (int row = 0; row < 1000; ++row) {
        text += "row " + std::to_string(row) + " 1 step\n";
    }
    text += "end\n";
    EditServed served(text);
    // The new key goes to LightFront while the million are on planetX, so the cap holds for the
    // choreography as a whole. It would be key 1000001.
    const httplib::Result refused = served.post("/api/edit", put_front(1, 5, 2.0));
    ASSERT_EQ(status_of(refused), 400);
    EXPECT_EQ(json::parse(refused->body), json({{"error", "the edit takes the choreography past 1000000 keys"}}));
    EXPECT_EQ(served.edit_state()["revision"], 1);
    // Putting a key on a row that has one keeps the count.
    EXPECT_EQ(status_of(served.post("/api/edit", R"({"baseRevision": 1, "changes": [{"track": "planetX",
        "put": [{"row": 0, "value": 2, "interpolation": "step"}]}]})")),
              200);
}

TEST(ConsoleEdit, TheStateShowsTheLoopAndTheEditStatus)
{
    EditServed served;
    // The snapshot is published straight to the state, without a running show, so the loop in the
    // answer comes from here alone.
    ConsoleSnapshot snapshot;
    snapshot.loop = ConsoleLoop{16.0, 24.0};
    served.state.publish(snapshot);
    const json state = served.get("/api/state");
    EXPECT_EQ(state["loop"], json({{"from", 16.0}, {"to", 24.0}}));
    // The whole object is compared, so a field added to the edit status or taken from it has to be
    // entered here too.
    EXPECT_EQ(state["edit"], json({{"editable", true},
                                   {"revision", 1},
                                   {"unsaved", false},
                                   {"canUndo", false},
                                   {"canRedo", false},
                                   {"conflict", false},
                                   {"message", ""}}));
    // A snapshot replaces the one before it completely, so publishing one with no loop takes the
    // loop out of the answer.
    served.state.publish(ConsoleSnapshot{});
    EXPECT_TRUE(served.get("/api/state")["loop"].is_null());
}

} // namespace
