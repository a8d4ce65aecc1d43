#pragma once

#include "platform/Prompts.h"

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace testsupport {

// Installs a ScriptedPrompts for the whole run: a real modal dialog can
// never appear in a test.
class GlobalEnvironment : public testing::Environment {
public:
    void SetUp() override;
};

// Gives every test fresh XDG config and data folders and a fresh
// ScriptedPrompts.
class PerTestFolders : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override;
    void OnTestEnd(const testing::TestInfo&) override;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

// The scripted prompt interface of the running test.
platform::ScriptedPrompts& Prompts();

// The current test's temporary root folder.
QString TempRoot();

// For a program run outside the test runner (a bench): `root`, a temporary
// folder of its own, is what TempRoot gives, so that the tests' peers it
// starts keep their folders and files there (never at the filesystem's
// root, where only root may write).
void UseTempRoot(const QString& root);

// Where tests write artefacts for a person to look at (PNGs of windows).
QString OutputFolder();

// HOME and the XDG config and data folders made in `home` and named for
// the process: a program run outside the test runner (a bench) keeps its
// settings there and nowhere else.
void UseHomeIn(const QString& home);

} // namespace testsupport
