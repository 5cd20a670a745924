#include "FeedKit/fetch/URL.h"
#include "support/Repeated.h"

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

// The examples of RFC 3986, section 5.4, in its order.
TEST(Resolved, FollowsTheStandardsExamples)
{
    const std::pair<const char*, const char*> cases[] = {{"g:h", "g:h"}, {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"}, {"g/", "http://a/b/c/g/"}, {"/g", "http://a/g"}, {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"}, {"g?y", "http://a/b/c/g?y"}, {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"}, {"g?y#s", "http://a/b/c/g?y#s"}, {";x", "http://a/b/c/;x"},
        {"g;x", "http://a/b/c/g;x"}, {"g;x?y#s", "http://a/b/c/g;x?y#s"}, {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"}, {"./", "http://a/b/c/"}, {"..", "http://a/b/"}, {"../", "http://a/b/"},
        {"../g", "http://a/b/g"}, {"../..", "http://a/"}, {"../../", "http://a/"}, {"../../g", "http://a/g"},
        {"../../../g", "http://a/g"}, {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"}, {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."}, {".g", "http://a/b/c/.g"}, {"g..", "http://a/b/c/g.."}, {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"}, {"./g/.", "http://a/b/c/g/"}, {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"}, {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"}, {"g?y/../x", "http://a/b/c/g?y/../x"}, {"g#s/./x", "http://a/b/c/g#s/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"}, {"http:g", "http:g"}};
    for (const auto& [reference, address] : cases)
        EXPECT_EQ(resolved(URL("http://a/b/c/d;p?q"), reference), URL(address)) << reference;
}

TEST(Resolved, KnowsOddBasesAndReferences)
{
    const std::tuple<const char*, const char*, std::optional<std::string>> cases[] = {{"", " ../a\n", "../a"},
        {"http://a", "b", "http://a/b"}, {"http://a?q", "?r#s?t", "http://a?r#s?t"},
        {"http://a/b?q#f", "", "http://a/b?q"}, {"http://a/b", "\t//u@c:8/d\r\n e/./f ", "http://u@c:8/d e/f"},
        {"https://a/b//c", "..//../d", "https://a/b/d"}, {"http://a/", "HTTP://B/x/../y?z/../w", "HTTP://B/y?z/../w"},
        {"file:///a/b", "c", "file:///a/c"}, {"file:/a/b", "../../c", "file:/c"},
        {"http://a/b", "a/b:c", "http://a/a/b:c"}, {"mailto:a@b", "c", std::nullopt},
        {"mailto:a@b", "#c", "mailto:a@b#c"}, {"a/b", "c", std::nullopt}, {"a/b", "urn:x/../y", "urn:x/../y"},
        {"http://a/b", "data:,a/../b", "data:,a/../b"}, {"file:/a", "..//b/c", "file:/.//b/c"}};
    for (const auto& [base, reference, address] : cases) {
        const auto found = resolved(URL(base), reference);
        EXPECT_EQ(found ? std::optional(found->text()) : std::nullopt, address) << base << " and " << reference;
    }
    const std::string up = vitrel::repeated("../", 3'000'000), down = vitrel::repeated("a/", 3'000'000);
    EXPECT_EQ(resolved(URL("http://a/" + down), up + "b"), URL("http://a/b"));
}

} // namespace
} // namespace FeedKit
