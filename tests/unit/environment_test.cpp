/*
 * Checks how environments map to names and to the base URL of the internal API. One table drives
 * naming in both directions, from value to text and back, through the strict from_name and the
 * more lenient from_cli_value. The URL test then walks one variable, VELLIX_BASE_URL, through
 * unset, unusable and usable values, so its steps depend on their order.
 */
#include "config/environment.h"

#include <gtest/gtest.h>

#include "scoped_env.h"

namespace vlx {
namespace {

TEST(Environment, NamesAndCommandLineValues) {
    struct Case {
        Environment env;
        std::string_view name, alias;
    };
    const Case cases[] = {
        {Environment::Local, "local", ""},
        {Environment::Dev, "dev", "development"},
        {Environment::Stg, "stg", "staging"},
        {Environment::Prod, "prod", "production"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.env.as_str(), c.name);
        EXPECT_EQ(c.env.to_possible_value().name, c.name);
        EXPECT_EQ(c.env.to_possible_value().alias, c.alias);
        EXPECT_EQ(Environment::from_name(c.name), c.env);
        EXPECT_EQ(Environment::from_cli_value(c.name), c.env);
        // Local has no alias, so the alias checks are skipped for it.
        if (!c.alias.empty()) {
            EXPECT_EQ(Environment::from_cli_value(c.alias), c.env);
            EXPECT_EQ(Environment::from_name(c.alias), std::nullopt) << "aliases are for the command line only";
        }
    }
    // Matching is exact: case is not folded and surrounding blanks are not trimmed, for names and
    // aliases alike.
    for (std::string_view bad : {"", "Prod", "PROD", "test", " prod", "prod ", "Staging"}) {
        EXPECT_EQ(Environment::from_cli_value(bad), std::nullopt) << bad;
        EXPECT_EQ(Environment::from_name(bad), std::nullopt) << bad;
    }
}

TEST(Environment, InternalBaseUrl) {
    test::ScopedEnv env;
    // A value inherited from the shell would replace the defaults checked below.
    env.unset("VELLIX_BASE_URL");
    EXPECT_EQ(internal_api_base_url(Environment::Local), "http://localhost:3000");
    for (Environment stage : {Environment::Dev, Environment::Stg, Environment::Prod}) {
        std::string url = internal_api_base_url(stage);
        EXPECT_TRUE(url.starts_with("https://")) << url;
        // The colon of "https:" sits at index 5, so a search from 6 finds only a later one, such
        // as that of a port.
        EXPECT_EQ(url.find(':', 6), std::string::npos) << "no port: " << url;
        EXPECT_FALSE(url.ends_with("/")) << url;
    }
    EXPECT_NE(internal_api_base_url(Environment::Dev), internal_api_base_url(Environment::Prod));

    env.set("VELLIX_BASE_URL", "");
    EXPECT_EQ(internal_api_base_url(Environment::Local), "http://localhost:3000");
    // The lone byte 0xff is not valid UTF-8, and the default applies as if the variable were
    // unset.
    env.set("VELLIX_BASE_URL", "\xff");
    EXPECT_EQ(internal_api_base_url(Environment::Local), "http://localhost:3000");
    // A usable override is returned byte for byte, blanks and trailing slash included, and wins
    // even for Prod.
    env.set("VELLIX_BASE_URL", " http://127.0.0.1:8080/base/ ");
    EXPECT_EQ(internal_api_base_url(Environment::Prod), " http://127.0.0.1:8080/base/ ");
}

}  // namespace
}  // namespace vlx
