// URL parsing cases an issuer can meet: numeric and IPv6 hosts, IDN hosts,
// normalisation, and every refusal with its message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "url/url.hpp"

namespace qsdk::core::url {
namespace {

struct ParseCase {
  std::string input;
  std::string href;        // expected serialisation, when it parses
  std::string error = "";  // expected message, when it does not
};

void run(const std::vector<ParseCase>& cases) {
  for (const auto& c : cases) {
    const auto r = parse(c.input);
    if (c.error.empty()) {
      ASSERT_TRUE(r.has_value()) << c.input << ": " << message(r.error());
      EXPECT_EQ(r->href(), c.href) << c.input;
      const auto again = parse(r->href());
      ASSERT_TRUE(again.has_value()) << r->href();
      EXPECT_EQ(again->href(), r->href()) << "re-parse of " << c.input;
    } else {
      ASSERT_FALSE(r.has_value()) << c.input << " parsed as " << r->href();
      EXPECT_EQ(message(r.error()), c.error) << c.input;
    }
  }
}

TEST(UrlParse, Ipv4NumericForms) {
  run({
      {"http://192.168.0.1/", "http://192.168.0.1/"},
      {"http://0xC0A80001/", "http://192.168.0.1/"},
      {"http://3232235521/", "http://192.168.0.1/"},
      {"http://0300.0250.0.1/", "http://192.168.0.1/"},
      {"http://192.168.1/", "http://192.168.0.1/"},
      {"http://192.11010049/", "http://192.168.0.1/"},
      {"http://0x7f.1/", "http://127.0.0.1/"},
      {"http://127.0.0.1./", "http://127.0.0.1/"},
      {"http://0x/", "http://0.0.0.0/"},
      {"http://1.2.3.0x/", "http://1.2.3.0/"},
      {"http://4294967295/", "http://255.255.255.255/"},
      {"http://%31%32%37.0.0.1/", "http://127.0.0.1/"},
      {"https://\xe2\x91\xa0.\xe2\x91\xa1.\xe2\x91\xa2.\xe2\x91\xa3/", "https://1.2.3.4/"},  // circled digits
      {"foo://1.2.3/", "foo://1.2.3/"},  // an opaque host is never an address
      {"http://4294967296/", "", "invalid IPv4 address"},
      {"http://256.0.0.1/", "", "invalid IPv4 address"},
      {"http://1.2.3.4.5/", "", "invalid IPv4 address"},
      {"http://1.2.3.256.0/", "", "invalid IPv4 address"},
      {"http://09/", "", "invalid IPv4 address"},
      {"http://0x1g.1/", "", "invalid IPv4 address"},
      {"http://example.255/", "", "invalid IPv4 address"},
      {"http://1..2/", "", "invalid IPv4 address"},
      {"http://99999999999999999999999999999999/", "", "invalid IPv4 address"},
  });
}

TEST(UrlParse, Ipv6) {
  run({
      {"http://[2001:db8:0:0:0:0:0:1]/", "http://[2001:db8::1]/"},
      {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
      {"http://[0:0:0:0:0:0:0:0]/", "http://[::]/"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
      {"http://[1:0:0:2:0:0:3:4]/", "http://[1::2:0:0:3:4]/"},
      {"http://[1:2:3:4:5:6:7:0]/", "http://[1:2:3:4:5:6:7:0]/"},
      {"http://[ABCD::]/", "http://[abcd::]/"},
      {"https://[::1]:8443/", "https://[::1]:8443/"},
      {"foo://[::1]/", "foo://[::1]/"},
      {"http://[::1/", "", "invalid IPv6 address"},
      {"http://[::1]x/", "", "invalid IPv6 address"},
      {"http://[]/", "", "invalid IPv6 address"},
      {"http://[1::2::3]/", "", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:8:9]/", "", "invalid IPv6 address"},
      {"http://[1:2:3]/", "", "invalid IPv6 address"},
      {"http://[:1]/", "", "invalid IPv6 address"},
      {"http://[1:]/", "", "invalid IPv6 address"},
      {"http://[::1.2.3]/", "", "invalid IPv6 address"},
      {"http://[::01.2.3.4]/", "", "invalid IPv6 address"},
      {"http://[::1.2.3.256]/", "", "invalid IPv6 address"},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", "", "invalid IPv6 address"},
      {"http://[12345::]/", "", "invalid IPv6 address"},
  });
}

TEST(UrlParse, InternationalDomainNames) {
  run({
      {"https://B\xc3\xbc" "cher.example/", "https://xn--bcher-kva.example/"},
      {"https://\xef\xbc\xa5\xef\xbc\xb8.com/", "https://ex.com/"},  // fullwidth letters
      {"https://fa\xc3\x9f.de/", "https://xn--fa-hia.de/"},         // nontransitional: ß kept
      {"https://\xe1\xba\x9e.de/", "https://xn--zca.de/"},          // capital sharp s is ß, not ss
      {"https://\xe4\xbe\x8b\xe3\x81\x88.\xe3\x83\x86\xe3\x82\xb9\xe3\x83\x88/", "https://xn--r8jz45g.xn--zckzah/"},
      {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
      {"https://XN--A.example/", "https://xn--a.example/"},  // ASCII names are only lower-cased
      {"https://a\xc2\xad" "b/", "https://ab/"},                // soft hyphen is ignored
      {"https://exam%70le.org/", "https://example.org/"},
      {"https://x-.y--z.-a/", "https://x-.y--z.-a/"},           // no hyphen rules
      {"https://\xe2\x80\x8d.example/", "", "invalid international domain name"},  // ZWJ: CheckJoiners
      {"https://\xd9\x8a" "a/", "", "invalid international domain name"},          // CheckBidi
      {"https://xn--a.\xc3\x9f/", "", "invalid international domain name"},
      {"https://%ff/", "", "invalid international domain name"},
      {"https://%C2%AD/", "", "empty host"},  // maps to nothing
      {"https://exa%23mple.org/", "", "invalid domain character"},
      {"https://ex ample.org/", "", "invalid domain character"},
      {"https://a<b/", "", "invalid domain character"},
      {"https://a%00b/", "", "invalid domain character"},
      {"foo://ex ample/", "", "invalid domain character"},
  });
}

TEST(UrlParse, NormalisationOfSpecialUrls) {
  run({
      {"  \x01https://example.com/ \x1f", "https://example.com/"},
      {"ht\ttps://exa\nmple.com/pa\rth", "https://example.com/path"},
      {"https:\\\\example.com\\a\\b", "https://example.com/a/b"},
      {"HTTPS://EXAMPLE.COM/A", "https://example.com/A"},
      {"https:example.com", "https://example.com/"},
      {"https:////example.com", "https://example.com/"},
      {"https://example.com", "https://example.com/"},
      {"https://example.com:443/", "https://example.com/"},
      {"https://example.com:0443/", "https://example.com/"},
      {"http://example.com:443/", "http://example.com:443/"},
      {"wss://example.com:443/", "wss://example.com/"},
      {"https://example.com:/", "https://example.com/"},
      {"https://example.com/a/./b/../c", "https://example.com/a/c"},
      {"https://example.com/%2e%2E/x/.%2e", "https://example.com/"},
      {"https://example.com/a b?c d#e f", "https://example.com/a%20b?c%20d#e%20f"},
      {"https://example.com/\xc3\xbc?\xc3\xbc#\xc3\xbc", "https://example.com/%C3%BC?%C3%BC#%C3%BC"},
      {"https://example.com/?'\"<>`", "https://example.com/?%27%22%3C%3E`"},
      {"https://example.com/#'\"<>`", "https://example.com/#'%22%3C%3E%60"},
      {"https://us er:pa:ss@example.com/", "https://us%20er:pa%3Ass@example.com/"},
      {"https://a@b@example.com/", "https://a%40b@example.com/"},
      {"https://:pw@example.com/", "https://:pw@example.com/"},
      {"https://user:@example.com/", "https://user@example.com/"},
  });
}

TEST(UrlParse, FileAndNonSpecialUrls) {
  run({
      {"file:///C|/x", "file:///C:/x"},
      {"file://C:/x", "file:///C:/x"},
      {"file://localhost/x", "file:///x"},
      {"file://Host/x", "file://host/x"},
      {"file:/x/../../y", "file:///y"},
      {"mailto:User@Example.com", "mailto:User@Example.com"},
      {"urn:a ?q", "urn:a%20?q"},
      {"urn:a b", "urn:a b"},
      {"foo://Host/p?'", "foo://Host/p?'"},
      {"foo://h:0/", "foo://h:0/"},
      {"foo:/.//x", "foo:/.//x"},
      {"foo://", "foo://"},
      {"foo:", "foo:"},
  });
}

TEST(UrlParse, Refusals) {
  run({
      {"", "", "relative URL without a base"},
      {"   ", "", "relative URL without a base"},
      {"example.com", "", "relative URL without a base"},
      {"//example.com/", "", "relative URL without a base"},
      {"/authorize", "", "relative URL without a base"},
      {"1https://example.com", "", "relative URL without a base"},
      {"https://", "", "empty host"},
      {"https://?x", "", "empty host"},
      {"https://#x", "", "empty host"},
      {"https://user@/", "", "empty host"},
      {"https://:443/", "", "empty host"},
      {"foo://user@/", "", "empty host"},
      {"https://example.com:65536/", "", "invalid port number"},
      {"https://example.com:99999999999999999999/", "", "invalid port number"},
      {"https://example.com:12a/", "", "invalid port number"},
      {"https://example.com:-1/", "", "invalid port number"},
  });
}

TEST(UrlParse, RefusesUrlsBeyondTheSizeCeiling) {
  // The ceiling applies to the serialisation: percent-encoding can push a
  // short input over it.
  const auto over = detail::parse_with_limit("https://a/\xc3\xbc", 12);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(message(over.error()), "URLs more than 4 GB are not supported");
  EXPECT_FALSE(detail::parse_with_limit("https://example.com/", 10).has_value());
  EXPECT_TRUE(detail::parse_with_limit("https://a/\xc3\xbc", 16).has_value());
}

TEST(UrlParse, BoundsTheNamesHandedToIdna) {
  // ASCII names skip IDNA and may be of any length; a name that needs IDNA
  // and is beyond any real domain is refused rather than processed at a
  // cost that grows with the square of its label count.
  std::string ascii;
  while (ascii.size() < (1u << 20)) ascii += "a.";
  EXPECT_TRUE(parse("https://" + ascii + "com/").has_value());
  std::string within;
  while (within.size() + 3 <= 16 * 1024) within += "\xc3\xa9.";
  within += "a";
  EXPECT_TRUE(parse("https://" + within + "/").has_value());
  const auto beyond = parse("https://" + within + "aaa/");
  ASSERT_FALSE(beyond.has_value());
  EXPECT_EQ(beyond.error(), UrlError::IdnaError);
}

TEST(UrlParse, IllFormedUtf8CountsAsReplacementCharacter) {
  const auto path = parse("https://example.com/\xff");
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->href(), "https://example.com/%EF%BF%BD");
  const auto host = parse("https://exa\xffmple.com/");
  ASSERT_FALSE(host.has_value());
  EXPECT_EQ(host.error(), UrlError::IdnaError);
}

TEST(UrlSetters, OpaquePathReplacementCannotBecomeHierarchical) {
  auto u = parse("mailto:x?y#z");
  ASSERT_TRUE(u.has_value());
  u->set_pathname("/authorize");  // the Standard's setter leaves opaque paths alone
  EXPECT_EQ(u->href(), "mailto:x?y#z");
  u->replace_opaque_path("/a b?c#d");
  EXPECT_EQ(u->href(), "mailto:%2Fa%20b%3Fc%23d?y#z");
  const auto again = parse(u->href());
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(again->has_opaque_path());
  EXPECT_EQ(again->href(), u->href());
}

TEST(FormSerializer, EncodesEverythingButTheUnreservedFew) {
  std::string q;
  append_form_pair(q, "a b", "AZaz09*-._");
  append_form_pair(q, "k", "/:?#[]@!$&'()+,;=~%\"<>\\^`{|}");
  append_form_pair(q, "", "");
  append_form_pair(q, "u", std::string("\xc3\xa9\0\x7f\0", 5));
  EXPECT_EQ(q,
            "a+b=AZaz09*-._"
            "&k=%2F%3A%3F%23%5B%5D%40%21%24%26%27%28%29%2B%2C%3B%3D%7E%25%22%3C%3E%5C%5E%60%7B%7C%7D"
            "&="
            "&u=%C3%A9%00%7F%00");
}

}  // namespace
}  // namespace qsdk::core::url
