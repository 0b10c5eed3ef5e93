#pragma once

#include "app/choreography_edit/edit_session.h"
#include "app/console/console_access.h"
#include "app/console/console_state.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

// The console's HTTP server: the page's embedded files, the state, the
// tracks, the live stream and the transport commands, on threads of its own.
class ConsoleServer {
public:
    // Live streams at once; one more is answered 503.
    static constexpr int stream_limit = 64;

    // `rules.port` 0 takes any free port (tests). Without an edit session
    // (no rehearsal) every edit request is refused.
    ConsoleServer(ConsoleState& state, ConsoleAccessRules rules, EditSession* edit = nullptr);
    ~ConsoleServer(); // stops
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    // Binds the address and starts serving. Empty when it listens, otherwise
    // the reason the address could not be bound (as the system says it).
    std::string start();
    int port() const { return rules_.port; }

    // Ends every stream and request and waits for the server's threads.
    void stop();

private:
    // The state's JSON for a snapshot, written once however many streams send it.
    std::shared_ptr<const std::string> state_text(const ConsoleSnapshot& snapshot);
    EditStatus edit_status() const;
    // Answers an edit request that is too large or comes without editing
    // (no --rehearse); true when it did.
    bool refuse_edit_request(const httplib::Request& request, httplib::Response& response) const;
    // POST /api/save and /api/reload: a body of {} only.
    void answer_whole_file_request(const httplib::Request& request, httplib::Response& response,
                                   EditAnswer (EditSession::*act)());

    ConsoleState& state_;
    ConsoleAccessRules rules_;
    EditSession* const edit_;
    std::unique_ptr<httplib::Server> server_;
    std::atomic<int> streams_{0};
    std::thread listener_;
    std::mutex stateTextMutex_;
    uint64_t stateTextFrame_ = 0;
    uint64_t stateTextEdit_ = 0; // the edit status generation it shows
    std::shared_ptr<const std::string> stateText_;
};
