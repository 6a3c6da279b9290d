#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempHome.h"
#include "usage/Project.h"

using brimwell::test::TempHome;
using brimwell::usage::Project;
namespace fs = std::filesystem;

TEST(ProjectTest, AFolderNameIsShownAsThePathItStandsForWhereThatPathExists) {
    TempHome home;
    const fs::path root = home.path() / "disk";
    for (const char* folder :
         {"home/ann/src/app", "home/ann/src/my-app", "home/ann/My Notes/q3",
          "home/ann/.config/nvim", "home/ann/v1.2_final", "home/bob/a/b", "home/bob/a-b"})
        fs::create_directories(root / folder);
    const struct {
        const char* folder;
        const char* shown;
    } cases[] = {
        {"-home-ann-src-app", "/home/ann/src/app"},
        {"-home-ann-src-my-app", "/home/ann/src/my-app"},      // a dash in a name
        {"-home-ann-My-Notes-q3", "/home/ann/My Notes/q3"},    // a space
        {"-home-ann--config-nvim", "/home/ann/.config/nvim"},  // a hidden folder
        {"-home-ann-v1-2-final", "/home/ann/v1.2_final"},
        // Both "a/b" and "a-b" exist: the whole name "a-b" is the closer guess.
        {"-home-bob-a-b", "/home/bob/a-b"},
        {"-home-ann-src-gone", "-home-ann-src-gone"},  // the path is no more
        {"-home-ann-src", "/home/ann/src"},
        {"notes", "notes"},  // not a path at all
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Project::decode(c.folder, root.string()), c.shown) << c.folder;
}

TEST(ProjectTest, EqualFoldersAreOneProject) {
    EXPECT_EQ(Project("-home-ann-src-app"), Project("-home-ann-src-app"));
    EXPECT_FALSE(Project("-home-ann-src-app") == Project("-home-ann-src-App"));
    EXPECT_EQ(Project().folder(), "");
    EXPECT_EQ(Project("x").folder(), "x");
}
