#include "FeedKit/fetch/URL.h"

#include <gtest/gtest.h>

namespace FeedKit {
namespace {

// Wrong in any of these, and another server than the user's is asked, or another file read.
TEST(URL, IsTakenApartAsWritten)
{
    const std::tuple<const char*, const char*, const char*, const char*> cases[]
        = {{"http://host/a/b?c#d", "http", "host", "/a/b"}, {"HTTP://Host.Example:8080/", "HTTP", "Host.Example", "/"},
            {"https://user:pass@host:1", "https", "host", ""}, {"https://a@b@c/x", "https", "c", "/x"},
            {"http://host?a/b@c", "http", "host", ""}, {"http://[::1]:80/x", "http", "[::1]", "/x"},
            {"http://[::1", "http", "[::1", ""}, {"file:///a%20b", "file", "", "/a%20b"}, {"file:/a", "file", "", "/a"},
            {"http:/host/a", "http", "", "/host/a"}, {"http:///host", "http", "", "/host"},
            {"//host/a", "", "host", "/a"}, {"a/b:c", "", "", "a/b:c"}, {"1http://host", "", "", "1http://host"},
            {"view-source+x.1:y", "view-source+x.1", "", "y"}, {":", "", "", ":"}, {"", "", "", ""}};
    for (const auto& [text, scheme, host, path] : cases) {
        const URL url(text);
        EXPECT_EQ(url.scheme(), scheme) << text;
        EXPECT_EQ(url.host(), host) << text;
        EXPECT_EQ(url.path(), path) << text;
    }
}

TEST(Replacing, ChangesTheSchemeAndNothingElse)
{
    const std::tuple<const char*, std::optional<std::string>, const char*> cases[] = {
        {"feed://host/path", "http://host/path", "the usual form"},
        {"FEED://Host/Path", "http://Host/Path", "any case of letters; the rest keeps its own"},
        {"feed://u:p@host:81/a b%zz?q=feed:#f", "http://u:p@host:81/a b%zz?q=feed:#f", "nothing is mended"},
        {"https://host/path", "https://host/path", "another scheme"}, {"feeds://host", "feeds://host", "a longer one"},
        {"fee://host", "fee://host", "a shorter one"}, {"feed/path", "feed/path", "no scheme at all"},
        {"", "", "nothing"},
        {"feed:https://host/path", "http:https://host/path", "no host behind the new scheme, which the fetch refuses"},
        {"feed:", "http:", "nothing but a scheme"}, {"feed:///path", "http:///path", "an empty host"}};
    for (const auto& [text, replaced, why] : cases) {
        const auto url = replacing(URL(text), "feed", "http");
        EXPECT_EQ(url ? std::optional(url->text()) : std::nullopt, replaced) << text << ": " << why;
    }
    EXPECT_EQ(replacing(URL("feed:///path"), "feed", "file"), URL("file:///path")) << "a file needs no host";
    EXPECT_EQ(replacing(URL("feed://host"), "feed", "not a scheme"), std::nullopt);
}

} // namespace
} // namespace FeedKit
