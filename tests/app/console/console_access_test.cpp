// Who may use the console: the token on every /api request while one is in
// force, and a command's Host, Origin and type.
#include "app/console/console_access.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const ConsoleAccessRules local{"127.0.0.1", 8080, ""};
const ConsoleAccessRules local_with_token{"127.0.0.1", 8080, "s3cret"};
const ConsoleAccessRules venue{"192.168.1.20", 9000, "0123456789abcdef0123456789abcdef"};
const ConsoleAccessRules everywhere{"0.0.0.0", 9000, "t"};

// A command as the console's own page sends it to `rules`.
ConsoleRequestFacts command_to(const ConsoleAccessRules& rules)
{
    ConsoleRequestFacts facts;
    facts.command = true;
    facts.host = rules.address + ":" + std::to_string(rules.port);
    facts.origin = "http://" + facts.host;
    facts.contentType = "application/json";
    if (!rules.token.empty()) {
        facts.authorization = "Bearer " + rules.token;
    }
    return facts;
}

// What a case changes in the command the page sends; a null field stays as
// sent. `reading` starts from a bare request of /api/* instead.
constexpr const char* no_header = "(none)";
struct Change {
    bool reading = false;
    const char* authorization = nullptr;
    const char* tokenParameter = nullptr;
    const char* host = nullptr;
    const char* origin = nullptr; // no_header: no Origin header
    const char* contentType = nullptr;
};

ConsoleRequestFacts changed(ConsoleRequestFacts facts, const Change& change)
{
    if (change.reading) {
        facts = ConsoleRequestFacts{};
    }
    if (change.authorization != nullptr) {
        facts.authorization = change.authorization;
    }
    if (change.tokenParameter != nullptr) {
        facts.tokenParameter = change.tokenParameter;
    }
    if (change.host != nullptr) {
        facts.host = change.host;
    }
    if (change.origin == no_header) {
        facts.origin.reset();
    } else if (change.origin != nullptr) {
        facts.origin = change.origin;
    }
    if (change.contentType != nullptr) {
        facts.contentType = change.contentType;
    }
    return facts;
}

// The verdict on the command the console's own page sends, so changed.
AccessVerdict verdict(const ConsoleAccessRules& rules, const Change& change)
{
    return check_console_access(rules, changed(command_to(rules), change));
}

using enum AccessVerdict;

TEST(ConsoleAccess, CommandsComeToTheServedAddress)
{
    EXPECT_EQ(verdict(local, {}), allowed);
    EXPECT_EQ(verdict(local, {.host = "localhost:8080", .origin = "http://localhost:8080"}), allowed);
    EXPECT_EQ(verdict(local, {.host = "LOCALHOST:8080", .origin = no_header}), allowed);
    EXPECT_EQ(verdict(venue, {}), allowed);
    for (const char* other : {"evil.example:8080", "127.0.0.1:8081", "", "127.0.0.1", "127.0.0.1:80800"}) {
        EXPECT_EQ(verdict(local, {.host = other, .origin = no_header}), host) << other;
    }
    // localhost is this machine's name for a loopback address only.
    EXPECT_EQ(verdict(venue, {.host = "localhost:9000", .origin = no_header}), host);
}

TEST(ConsoleAccess, CommandsComeFromTheConsolesOwnPageAsJson)
{
    EXPECT_EQ(verdict(local, {.origin = no_header}), allowed);
    for (const char* other : {"http://evil.example", "null", "https://127.0.0.1:8080", "http://127.0.0.1:8081"}) {
        EXPECT_EQ(verdict(local, {.origin = other}), origin) << other;
    }
    EXPECT_EQ(verdict(local, {.contentType = "application/json; charset=utf-8"}), allowed);
    for (const char* type : {"application/x-www-form-urlencoded", "text/plain", "", "application/jsonp"}) {
        EXPECT_EQ(verdict(local, {.contentType = type}), content_type) << type;
    }
}

TEST(ConsoleAccess, ATokenInForceIsCarriedWhole)
{
    EXPECT_EQ(verdict(local_with_token, {}), allowed);
    EXPECT_EQ(verdict(local_with_token, {.authorization = "BEARER s3cret"}), allowed);
    EXPECT_EQ(verdict(local_with_token, {.authorization = "", .tokenParameter = "s3cret"}), allowed);
    for (const char* header : {"", "Bearer s3creT", "Bearer s3cre", "Bearer s3crets", "s3cret", "Basic s3cret"}) {
        EXPECT_EQ(verdict(local_with_token, {.authorization = header}), token) << header;
    }
    EXPECT_EQ(verdict(local_with_token, {.authorization = "", .tokenParameter = ""}), token);
    EXPECT_EQ(verdict(venue, {.authorization = ""}), token);
    // The token is asked first: a stranger learns nothing of the other checks.
    EXPECT_EQ(verdict(local_with_token, {.authorization = "", .host = "evil.example"}), token);
}

// Served everywhere: reached by any address of the machine, never by a name.
TEST(ConsoleAccess, ServedEverywhereACommandComesByAnAddress)
{
    EXPECT_EQ(verdict(everywhere, {.host = "10.1.2.3:9000", .origin = "http://10.1.2.3:9000"}), allowed);
    EXPECT_EQ(verdict(everywhere, {.host = "localhost:9000", .origin = no_header}), allowed);
    EXPECT_EQ(verdict(everywhere, {.host = "rebound.example:9000", .origin = "http://rebound.example:9000"}), host);
    EXPECT_EQ(verdict(everywhere, {.host = "10.1.2.3:9001", .origin = no_header}), host);
    EXPECT_EQ(verdict(everywhere, {.host = "10.1.2.3:9000", .origin = "http://10.1.2.4:9000"}), origin);
}

// Reading needs no Host, Origin or type, but the token when one is in force.
TEST(ConsoleAccess, ReadingNeedsOnlyTheToken)
{
    EXPECT_EQ(verdict(local, {.reading = true, .host = "evil.example"}), allowed);
    EXPECT_EQ(verdict(venue, {.reading = true}), token);
    EXPECT_EQ(verdict(venue, {.reading = true, .tokenParameter = "0123456789abcdef0123456789abcdef"}), allowed);
}

TEST(ConsoleAccess, EveryRefusalHasItsOwnReason)
{
    const std::string token = access_refusal_reason(AccessVerdict::token);
    const std::string host = access_refusal_reason(AccessVerdict::host);
    const std::string origin = access_refusal_reason(AccessVerdict::origin);
    const std::string type = access_refusal_reason(AccessVerdict::content_type);
    EXPECT_NE(token.find("token"), std::string::npos);
    EXPECT_NE(host.find("Host"), std::string::npos);
    EXPECT_NE(origin.find("own page"), std::string::npos);
    EXPECT_NE(type.find("application/json"), std::string::npos);
}

TEST(ConsoleAccess, TokensAreComparedWhole)
{
    EXPECT_TRUE(same_token("abc", "abc"));
    EXPECT_TRUE(same_token("", ""));
    EXPECT_FALSE(same_token("abc", "abd"));
    EXPECT_FALSE(same_token("abc", "ab"));
    EXPECT_FALSE(same_token("abc", "abcd"));
    EXPECT_FALSE(same_token("abc", std::string("abc\0", 4)));
}

TEST(ConsoleAccess, LoopbackIsTheWhole127Network)
{
    for (const char* address : {"127.0.0.1", "127.1.2.3", "127.255.255.255"}) {
        EXPECT_TRUE(is_loopback_address(address)) << address;
    }
    for (const char* address : {"0.0.0.0", "192.168.1.20", "10.127.0.1", "128.0.0.1"}) {
        EXPECT_FALSE(is_loopback_address(address)) << address;
    }
}

} // namespace
