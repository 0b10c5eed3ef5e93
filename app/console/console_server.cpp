/*
 * Serves the page and a JSON API over HTTP, exchanging snapshots, tracks and commands with the
 * frame loop through ConsoleState. Each request first meets the pre-routing handler, which answers
 * page files and bad targets on the spot and lets an /api/ request on to its route only after the
 * access check. Routes then read the newest state, queue a command or hand an edit to the
 * EditSession. A live stream keeps its thread until its client leaves or stop() wakes it. The
 * handlers capture this, so stop() must finish before the members go.
 */
#include "app/console/console_server.h"

#include "app/choreography_edit/edit_request.h"
#include "app/console/console_json.h"
#include "app/console/console_page.h"
#include "app/console/console_paths.h"
#include "app/console/console_socket.h"

#include <httplib.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <variant>

namespace {

// Requests other than streams served at once.
constexpr int request_threads = 8;
// A client that sends nothing, or reads nothing, is dropped after this.
constexpr time_t client_timeout_seconds = 5;
// An idle kept-alive connection (a browser keeps one) is closed after this,
// so that stopping the server never waits long for one.
constexpr time_t idle_connection_seconds = 1;
// Both body limits are spelt out again as text in status_line, which has to change with them.
constexpr size_t body_limit = 4096;
// An edit may paste many keys.
constexpr size_t edit_body_limit = 256 * 1024;
// The route and body_limit_for share this path; if they differed, a large edit would fall under
// the 4096-byte limit.
constexpr const char* edit_path = "/api/edit";
// A stream's states come at this interval (25 a second), the newest each
// time: a slow reader skips states, never queues them.
constexpr std::chrono::milliseconds stream_interval{40};

// Set as defaults, so they go out with page files and API answers alike. Under default-src 'self'
// a browser runs no inline script and loads nothing from another origin, which the page's files
// have to respect.
const httplib::Headers response_headers = {
    {"Cache-Control", "no-store"},
    {"X-Content-Type-Options", "nosniff"},
    {"Content-Security-Policy", "default-src 'self'"},
};

void answer_json(httplib::Response& response, int status, const std::string& json)
{
    response.status = status;
    response.set_content(json, "application/json");
}

void answer_error(httplib::Response& response, int status, const std::string& reason)
{
    answer_json(response, status, error_json(reason));
}

// Refusals before routing end the connection: a body left unread must not
// be taken for the next request.
httplib::Server::HandlerResponse refuse_here(httplib::Response& response, int status, const std::string& line)
{
    response.status = status;
    response.set_content(line + "\n", "text/plain; charset=utf-8");
    response.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
}

std::string status_line(int status)
{
    switch (status) {
    case 404:
        return "not found";
    case 405:
        return "method not allowed";
    case 413:
        return "the request body is too large (4096 bytes, 256 KiB for an edit)";
    case 414:
        return "the request target is longer than 2048 bytes";
    default:
        return "refused (" + std::to_string(status) + ")";
    }
}

// Gathers what the access rules judge, before the body is read, so a token can come from the
// header or the query but not from a form body. The command flag follows the method alone,
// whatever the route. An absent token or Origin leaves its field untouched, where the library's
// getters would give an empty string.
ConsoleRequestFacts facts_of(const httplib::Request& request)
{
    ConsoleRequestFacts facts;
    facts.command = request.method == "POST";
    facts.authorization = request.get_header_value("Authorization");
    if (request.has_param("token")) {
        facts.tokenParameter = request.get_param_value("token");
    }
    facts.host = request.get_header_value("Host");
    if (request.has_header("Origin")) {
        facts.origin = request.get_header_value("Origin");
    }
    facts.contentType = request.get_header_value("Content-Type");
    return facts;
}

size_t body_limit_for(const httplib::Request& request)
{
    return request.path == edit_path ? edit_body_limit : body_limit;
}

// The library reads (or, past the larger limit, skips) a whole body before
// a handler looks at it: answering before that would cut the connection
// under the client's feet.
bool too_large(const httplib::Request& request)
{
    return request.body.size() > body_limit_for(request);
}

} // namespace

ConsoleServer::ConsoleServer(ConsoleState& state, ConsoleAccessRules rules, EditSession* edit)
    : state_(state), rules_(std::move(rules)), edit_(edit), server_(std::make_unique<httplib::Server>())
{
    httplib::Server& server = *server_;
    // A stream blocks its pool thread for as long as it is open, so the pool has 64 + 8 = 72
    // threads: with every stream taken, eight are still left for other requests.
    server.new_task_queue = [] { return new httplib::ThreadPool(stream_limit + request_threads); };
    server.set_read_timeout(client_timeout_seconds, 0);
    server.set_write_timeout(client_timeout_seconds, 0);
    server.set_keep_alive_timeout(idle_connection_seconds);
    // The library has one cap for all routes, so it gets the larger. A 5000-byte command therefore
    // arrives whole and is refused by too_large, while an edit of that size passes.
    server.set_payload_max_length(edit_body_limit);
    server.set_default_headers(response_headers);
    server.set_socket_options(prepare_console_socket);

    server.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
        // The raw target is mapped, not the library's decoded path, because the encoded forms that
        // map_console_path refuses would be gone after decoding.
        const PathVerdict path = map_console_path(request.target);
        switch (path.kind) {
        case PathKind::too_long:
            return refuse_here(response, 414, status_line(414));
        case PathKind::bad_path:
            return refuse_here(response, 400, "the path is not one of the console's");
        case PathKind::not_found:
            return refuse_here(response, 404, status_line(404));
        case PathKind::page_file: {
            if (request.method != "GET" && request.method != "HEAD") {
                return refuse_here(response, 405, status_line(405));
            }
            // The index is -1 for the other kinds, so the cast holds only in this case.
            const ConsolePageFile& file = console_page_files()[static_cast<size_t>(path.file)];
            // The content type is a string_view, which need not end in a NUL, so it goes through a
            // string to become a C string.
            response.set_content(file.bytes.data(), file.bytes.size(), std::string(file.contentType).c_str());
            return httplib::Server::HandlerResponse::Handled;
        }
        case PathKind::api:
            break;
        }
        const AccessVerdict verdict = check_console_access(rules_, facts_of(request));
        if (verdict != AccessVerdict::allowed) {
            answer_error(response, 403, access_refusal_reason(verdict));
            response.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        // Unhandled means carry on: the library reads the body and looks for the route.
        return httplib::Server::HandlerResponse::Unhandled;
    });

    // The library's own refusals (unknown route, body too large) get a line.
    server.set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& response) {
            // The library calls this for the handlers' own error answers too. Those already have a
            // body, usually JSON with the reason, and must keep it.
            if (!response.body.empty()) {
                return httplib::Server::HandlerResponse::Unhandled;
            }
            response.set_content(status_line(response.status) + "\n", "text/plain; charset=utf-8");
            return httplib::Server::HandlerResponse::Handled;
        }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        answer_error(response, 500, "the console could not answer");
    });

    server.Get("/api/state", [this](const httplib::Request&, httplib::Response& response) {
        answer_json(response, 200, state_json(state_.latest(), state_.transport(), edit_status()));
    });
    server.Get("/api/tracks", [this](const httplib::Request&, httplib::Response& response) {
        // The returned pointer keeps this set of tracks alive until the text is written, even if
        // the frame loop publishes another meanwhile.
        answer_json(response, 200, tracks_json(*state_.tracks()));
    });
    server.Get("/api/values", [this](const httplib::Request& request, httplib::Response& response) {
        const std::optional<double> seconds = parse_console_time(request.get_param_value("time"));
        if (!seconds) {
            answer_error(response, 400, "time: a plain decimal number of seconds within the production is needed");
            return;
        }
        answer_json(response, 200, values_json(*state_.tracks(), *seconds));
    });
    server.Post("/api/command", [this](const httplib::Request& request, httplib::Response& response) {
        if (too_large(request)) {
            answer_error(response, 413, status_line(413));
            return;
        }
        if (!state_.transport()) {
            answer_error(response, 409, "the transport needs --rehearse");
            return;
        }
        const ParsedCommand parsed = parse_console_command(request.body);
        if (const std::string* reason = std::get_if<std::string>(&parsed)) {
            answer_error(response, 400, *reason);
            return;
        }
        if (!state_.queue_command(std::get<ConsoleCommand>(parsed))) {
            answer_error(response, 503, "too many commands are waiting for the show");
            return;
        }
        // This answer means queued, not carried out: the frame loop acts on the command once it
        // has called take_commands.
        answer_json(response, 200, ok_json());
    });
    // Editing: each answer says what became of the request; a refusal
    // changes nothing.
    server.Post(edit_path, [this](const httplib::Request& request, httplib::Response& response) {
        // This has to come first, since edit_ is null without an edit session and is used
        // unchecked below.
        if (refuse_edit_request(request, response)) {
            return;
        }
        ParsedEdit parsed = parse_edit_request(request.body);
        EditAnswer answer;
        if (const std::string* reason = std::get_if<std::string>(&parsed)) {
            answer.status = 400;
            answer.error = *reason;
        } else if (const HistoryStep* step = std::get_if<HistoryStep>(&parsed)) {
            answer = edit_->move_in_history(*step);
        } else {
            answer = edit_->apply(std::get<EditStep>(parsed));
        }
        answer_json(response, answer.status, edit_answer_json(answer));
    });
    server.Post("/api/save", [this](const httplib::Request& request, httplib::Response& response) {
        answer_whole_file_request(request, response, &EditSession::save);
    });
    server.Post("/api/reload", [this](const httplib::Request& request, httplib::Response& response) {
        answer_whole_file_request(request, response, &EditSession::reload);
    });
    server.Get("/api/events", [this](const httplib::Request&, httplib::Response& response) {
        // fetch_add returns the count before this stream, so the 64th sees 63 and is taken, and
        // the 65th sees 64 and is refused. Adding before comparing keeps two simultaneous requests
        // from both taking the last place. A refused stream has no release callback, so it gives
        // its place back itself.
        if (streams_.fetch_add(1) >= stream_limit) {
            --streams_;
            answer_error(response, 503, "too many live streams");
            return;
        }
        // Holds the tracks version this stream last saw, empty until its first state. It is shared
        // because the provider is called anew for each batch of events and has to find the value
        // again.
        auto sentTracksVersion = std::make_shared<std::optional<uint64_t>>();
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, sentTracksVersion](size_t, httplib::DataSink& sink) {
                // The first state at once, then one each interval.
                const auto pause = sentTracksVersion->has_value() ? stream_interval : std::chrono::milliseconds{0};
                // Returning false ends the stream, which frees its thread and lets stop() finish.
                if (!state_.wait_unless_stopping(pause)) {
                    return false;
                }
                const ConsoleSnapshot snapshot = state_.latest();
                std::string events;
                // The first state only records the version. Later, a change from 3 to 4 sends a
                // tracks event with version 4 ahead of the state, so the client can fetch the new
                // keys.
                if (sentTracksVersion->has_value() && **sentTracksVersion != snapshot.tracksVersion) {
                    events += "event: tracks\ndata: " + tracks_version_json(snapshot.tracksVersion) + "\n\n";
                }
                *sentTracksVersion = snapshot.tracksVersion;
                events += "event: state\ndata: " + *state_text(snapshot) + "\n\n";
                return sink.write(events.data(), events.size());
            },
            [this](bool) { --streams_; });
    });
}

std::shared_ptr<const std::string> ConsoleServer::state_text(const ConsoleSnapshot& snapshot)
{
    // Read before the status itself: an edit that lands between the two leaves newer text under an
    // older number, which is rebuilt at the next call, rather than old text under the new number.
    const uint64_t editGeneration = edit_ != nullptr ? edit_->status_generation() : 0;
    const std::lock_guard lock(stateTextMutex_);
    // Frame and generation both start at 0, as does an unpublished snapshot, so only the null
    // check makes the very first text get written.
    if (stateText_ == nullptr || stateTextFrame_ != snapshot.frame || stateTextEdit_ != editGeneration) {
        stateText_ = std::make_shared<const std::string>(state_json(snapshot, state_.transport(), edit_status()));
        stateTextFrame_ = snapshot.frame;
        stateTextEdit_ = editGeneration;
    }
    // The caller shares ownership, so another stream may replace stateText_ while this text is
    // still being sent.
    return stateText_;
}

EditStatus ConsoleServer::edit_status() const
{
    return edit_ != nullptr ? edit_->status() : EditStatus{};
}

bool ConsoleServer::refuse_edit_request(const httplib::Request& request, httplib::Response& response) const
{
    if (too_large(request)) {
        answer_error(response, 413, status_line(413));
        return true;
    }
    if (edit_ == nullptr) {
        answer_error(response, 409, "editing needs --rehearse");
        return true;
    }
    return false;
}

// The two routes differ only in the session method they pass as act. It runs only after the size,
// session and body checks, so a refused request never reaches the session.
void ConsoleServer::answer_whole_file_request(const httplib::Request& request, httplib::Response& response,
                                              EditAnswer (EditSession::*act)())
{
    if (refuse_edit_request(request, response)) {
        return;
    }
    if (const std::string problem = empty_body_problem(request.body); !problem.empty()) {
        answer_error(response, 400, problem);
        return;
    }
    const EditAnswer answer = (edit_->*act)();
    answer_json(response, answer.status, edit_answer_json(answer));
}

ConsoleServer::~ConsoleServer()
{
    stop();
}

std::string ConsoleServer::start()
{
    // Cleared so that a value left by an earlier call is not reported as the reason for this
    // failure.
    errno = 0;
    // The port really bound is written back before the listener thread starts, so port() and the
    // access rules see it without a lock. Either kind of failure leaves -1.
    if (rules_.port == 0) {
        rules_.port = server_->bind_to_any_port(rules_.address);
    } else if (!server_->bind_to_port(rules_.address, rules_.port)) {
        rules_.port = -1;
    }
    if (rules_.port <= 0) {
        return errno != 0 ? std::strerror(errno) : "the address cannot be bound";
    }
    listener_ = std::thread([this] { server_->listen_after_bind(); });
    // A stop before the listener runs would not reach it.
    while (!server_->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return {};
}

void ConsoleServer::stop()
{
    // The streams must be woken first: the listener ends only when its pool's threads have, and a
    // stream would otherwise go on sending states and hold up the join.
    state_.stop();
    server_->stop();
    // Not joinable if start() failed or stop() has already run, so the destructor can call stop()
    // again.
    if (listener_.joinable()) {
        listener_.join();
    }
}
