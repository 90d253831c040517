// The `--name` rule of a deploy.
#include <gtest/gtest.h>

#include <optional>

#include "commands/shared/deploy/name.h"

namespace vlx {
namespace {

// A deploy is refused when a known worker ID meets a given name. Each of the first three calls
// lacks one half of that pair: no name, a config without a worker ID, or no config at all.
TEST(DeployName, NameRuleRefusesOnlyAnUpdateWithName) {
    WorkersLocalConfig with_worker;
    with_worker.worker_id = "w1";
    WorkersLocalConfig without_worker;
    EXPECT_TRUE(
        shared::deploy::check_deploy_name_for_update(with_worker, std::nullopt, shared::deploy::DeployKind::Worker)
            .ok());
    EXPECT_TRUE(
        shared::deploy::check_deploy_name_for_update(without_worker, "n", shared::deploy::DeployKind::Worker).ok());
    EXPECT_TRUE(
        shared::deploy::check_deploy_name_for_update(std::nullopt, "n", shared::deploy::DeployKind::Worker).ok());
    // With both halves present the kind picks the wording. A worker gets this message and exit
    // code 5.
    auto worker = shared::deploy::check_deploy_name_for_update(with_worker, "n", shared::deploy::DeployKind::Worker);
    ASSERT_FALSE(worker.ok());
    EXPECT_EQ(worker.error().message(), "Cannot use --name when updating an existing worker.");
    EXPECT_EQ(worker.error().exit_code(), 5);
    // For an app the way out is in the hint, which has to be set because it is dereferenced here.
    auto app = shared::deploy::check_deploy_name_for_update(with_worker, "n", shared::deploy::DeployKind::App);
    EXPECT_EQ(
        *app.error().hint(),
        "Remove --name to update, or pass --apps-config-file <path> to create a new app with a different config file.");
}

}  // namespace
}  // namespace vlx
