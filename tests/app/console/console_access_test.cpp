// Who may use the console: the token on every /api request while one is in
// force, and a command's Host, Origin and type.
#include "app/console/console_access.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const ConsoleAccessRules local{"127.0.0.1", 8080, ""};
const ConsoleAccessRules local_with_token{"127.0.0.1", 8080, "s3cret"};
const ConsoleAccessRules venue{"192.168.1.20", 9000, "0123456789abcdef0123456789abcdef"};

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

struct AccessCase {
    const char* name;
    const ConsoleAccessRules* rules;
    void (*change)(ConsoleRequestFacts&);
    AccessVerdict verdict;
};

const AccessCase access_cases[] = {
    {"OwnPage", &local, [](ConsoleRequestFacts&) {}, AccessVerdict::allowed},
    {"NoOrigin", &local, [](ConsoleRequestFacts& f) { f.origin.reset(); }, AccessVerdict::allowed},
    {"Localhost", &local,
     [](ConsoleRequestFacts& f) {
         f.host = "localhost:8080";
         f.origin = "http://localhost:8080";
     },
     AccessVerdict::allowed},
    {"HostInCapitals", &local, [](ConsoleRequestFacts& f) { f.host = "LOCALHOST:8080"; f.origin.reset(); },
     AccessVerdict::allowed},
    {"JsonWithCharset", &local, [](ConsoleRequestFacts& f) { f.contentType = "application/json; charset=utf-8"; },
     AccessVerdict::allowed},
    {"OtherHost", &local, [](ConsoleRequestFacts& f) { f.host = "evil.example:8080"; }, AccessVerdict::host},
    {"OtherPort", &local, [](ConsoleRequestFacts& f) { f.host = "127.0.0.1:8081"; }, AccessVerdict::host},
    {"NoHost", &local, [](ConsoleRequestFacts& f) { f.host.clear(); }, AccessVerdict::host},
    {"HostWithoutPort", &local, [](ConsoleRequestFacts& f) { f.host = "127.0.0.1"; }, AccessVerdict::host},
    {"LocalhostAwayFromLoopback", &venue,
     [](ConsoleRequestFacts& f) {
         f.host = "localhost:9000";
         f.origin.reset();
     },
     AccessVerdict::host},
    {"OtherOrigin", &local, [](ConsoleRequestFacts& f) { f.origin = "http://evil.example"; }, AccessVerdict::origin},
    {"NullOrigin", &local, [](ConsoleRequestFacts& f) { f.origin = "null"; }, AccessVerdict::origin},
    {"HttpsOrigin", &local, [](ConsoleRequestFacts& f) { f.origin = "https://127.0.0.1:8080"; },
     AccessVerdict::origin},
    {"FormPost", &local, [](ConsoleRequestFacts& f) { f.contentType = "application/x-www-form-urlencoded"; },
     AccessVerdict::content_type},
    {"PlainText", &local, [](ConsoleRequestFacts& f) { f.contentType = "text/plain"; }, AccessVerdict::content_type},
    {"NoType", &local, [](ConsoleRequestFacts& f) { f.contentType.clear(); }, AccessVerdict::content_type},
    {"JsonPrefix", &local, [](ConsoleRequestFacts& f) { f.contentType = "application/jsonp"; },
     AccessVerdict::content_type},
    {"TokenAsBearer", &local_with_token, [](ConsoleRequestFacts&) {}, AccessVerdict::allowed},
    {"TokenSchemeInCapitals", &local_with_token, [](ConsoleRequestFacts& f) { f.authorization = "BEARER s3cret"; },
     AccessVerdict::allowed},
    {"TokenAsParameter", &local_with_token,
     [](ConsoleRequestFacts& f) {
         f.authorization.clear();
         f.tokenParameter = "s3cret";
     },
     AccessVerdict::allowed},
    {"NoToken", &local_with_token, [](ConsoleRequestFacts& f) { f.authorization.clear(); }, AccessVerdict::token},
    {"WrongToken", &local_with_token, [](ConsoleRequestFacts& f) { f.authorization = "Bearer s3creT"; },
     AccessVerdict::token},
    {"TokenPrefix", &local_with_token, [](ConsoleRequestFacts& f) { f.authorization = "Bearer s3cre"; },
     AccessVerdict::token},
    {"TokenLonger", &local_with_token, [](ConsoleRequestFacts& f) { f.authorization = "Bearer s3crets"; },
     AccessVerdict::token},
    {"TokenWithoutScheme", &local_with_token, [](ConsoleRequestFacts& f) { f.authorization = "s3cret"; },
     AccessVerdict::token},
    {"BasicScheme", &local_with_token, [](ConsoleRequestFacts& f) { f.authorization = "Basic s3cret"; },
     AccessVerdict::token},
    {"WrongParameter", &local_with_token,
     [](ConsoleRequestFacts& f) {
         f.authorization.clear();
         f.tokenParameter = "";
     },
     AccessVerdict::token},
    // The token is asked first: a stranger learns nothing of the other checks.
    {"NoTokenAndOtherHost", &local_with_token,
     [](ConsoleRequestFacts& f) {
         f.authorization.clear();
         f.host = "evil.example";
     },
     AccessVerdict::token},
    {"VenueCommand", &venue, [](ConsoleRequestFacts&) {}, AccessVerdict::allowed},
    {"VenueWithoutToken", &venue, [](ConsoleRequestFacts& f) { f.authorization.clear(); }, AccessVerdict::token},
    // Reading needs no Host, Origin or type, but the token when one is in force.
    {"ReadingFromAnywhere", &local,
     [](ConsoleRequestFacts& f) {
         f = ConsoleRequestFacts{};
         f.host = "evil.example";
     },
     AccessVerdict::allowed},
    {"ReadingWithoutToken", &venue, [](ConsoleRequestFacts& f) { f = ConsoleRequestFacts{}; }, AccessVerdict::token},
    {"ReadingWithTokenParameter", &venue,
     [](ConsoleRequestFacts& f) {
         f = ConsoleRequestFacts{};
         f.tokenParameter = "0123456789abcdef0123456789abcdef";
     },
     AccessVerdict::allowed},
};

TEST(ConsoleAccess, EachRequestGetsItsVerdict)
{
    for (const AccessCase& access : access_cases) {
        SCOPED_TRACE(access.name);
        ConsoleRequestFacts facts = command_to(*access.rules);
        access.change(facts);
        EXPECT_EQ(check_console_access(*access.rules, facts), access.verdict);
    }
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
