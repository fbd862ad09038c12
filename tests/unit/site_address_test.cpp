// site_address_test.cpp - addresses of sites.

#include "core/site_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using kor::core::read_site_address;
using kor::core::SiteAddress;
using ::testing::HasSubstr;

namespace
{
TEST(SiteAddress, OfAShareIsAFolder)
{
    const SiteAddress address = read_site_address("file:\\\\server\\share\\lumlog\\");
    EXPECT_EQ(address.problem, "");
    EXPECT_EQ(address.folder, "\\\\server\\share\\lumlog");
    EXPECT_TRUE(address.endpoints.empty());
    EXPECT_EQ(address.text(), "file:\\\\server\\share\\lumlog");
    EXPECT_EQ(read_site_address("file:C:\\").folder, "C:\\");
}

TEST(SiteAddress, OfAStoreHasServersAndTheFrontOfItsKeys)
{
    const SiteAddress address = read_site_address("etcd:http://one:2379,https://[2001:db8::7]:2380/archive/logs/");
    EXPECT_EQ(address.problem, "");
    ASSERT_EQ(address.endpoints.size(), 2u);
    EXPECT_EQ(address.endpoints[0].host, "one");
    EXPECT_EQ(address.endpoints[0].port, 2379);
    EXPECT_FALSE(address.endpoints[0].is_secure);
    EXPECT_EQ(address.endpoints[1].host, "2001:db8::7");
    EXPECT_EQ(address.endpoints[1].port, 2380);
    EXPECT_TRUE(address.endpoints[1].is_secure);
    EXPECT_EQ(address.prefix, "/archive/logs");
    EXPECT_EQ(address.text(), "etcd:http://one:2379,https://[2001:db8::7]:2380/archive/logs");
}

TEST(SiteAddress, OfAStoreMayLackPortAndFront)
{
    for (const char* const text : {"etcd:http://one", "etcd:http://one/", "etcd:http://one:2379"})
        EXPECT_EQ(read_site_address(text).text(), "etcd:http://one:2379/lumlog") << text;
}

TEST(SiteAddress, ThatIsNoneSaysWhy)
{
    EXPECT_THAT(read_site_address("").problem, HasSubstr("is no address of a site"));
    EXPECT_THAT(read_site_address("http://one:2379").problem, HasSubstr("is no address of a site"));
    EXPECT_THAT(read_site_address("file:").problem, HasSubstr("names no folder"));
    EXPECT_THAT(read_site_address("etcd:http://user:word@one:2379/x").problem, HasSubstr("no user and no password"));
    EXPECT_THAT(read_site_address("etcd:http://one/a b").problem, HasSubstr("The front of the keys"));
    EXPECT_THAT(read_site_address("etcd:http://one/a//b").problem, HasSubstr("The front of the keys"));
    for (const char* const server :
         {"etcd:", "etcd:one:2379", "etcd:http://", "etcd:http://one:0", "etcd:http://one:65536", "etcd:http://one:x",
          "etcd:http://[::1", "etcd:http://[::1]x", "etcd:http://a,,http://b", "etcd:http://one:", "etcd:ftp://one"})
        EXPECT_THAT(read_site_address(server).problem, HasSubstr("is no server of a store")) << server;
    std::string many = "etcd:http://a";
    for (int i = 0; i < 16; ++i)
        many += ",http://a";
    EXPECT_THAT(read_site_address(many).problem, HasSubstr("more than 16 servers"));
}
} // namespace
