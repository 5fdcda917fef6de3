// Database tests that run on both engines from one test code: TEST_P(Suite, Name) with
//   class Suite : public EngineTest {};
//   VOLUMETRA_ON_BOTH_ENGINES(Suite);
// Every FixtureDatabase made during such a test lives on the test's engine, members of the test's
// fixture class included: the engine is set when the fixture is constructed. PostgreSQL runs use
// the server that VOLUMETRA_TEST_POSTGRESQL names (libpq's connection text; the password comes
// from PGPASSFILE); without it they are skipped, so a machine without a server still passes.
#pragma once

#include <QString>
#include <gtest/gtest.h>
#include <string>

enum class Engine { SQLite, PostgreSQL };

class EngineTest : public testing::TestWithParam<Engine> {
public:
    // The engine of the running test; SQLite outside engine tests.
    static Engine Current();
    // The test server's connection text, empty when none is configured.
    static QString ServerConnectionText();

protected:
    EngineTest();
    ~EngineTest() override;
    void SetUp() override;
    void TearDown() override;
};

void PrintTo(Engine engine, std::ostream *out);
std::string EngineName(const testing::TestParamInfo<Engine> &info);

#define VOLUMETRA_ON_BOTH_ENGINES(Suite)                                                                               \
    INSTANTIATE_TEST_SUITE_P(Engines, Suite, testing::Values(Engine::SQLite, Engine::PostgreSQL), EngineName)
// For a suite built on an engine fixture whose cases are about the SQLite file or a device port.
#define VOLUMETRA_ON_SQLITE_ONLY(Suite) INSTANTIATE_TEST_SUITE_P(Engines, Suite, testing::Values(Engine::SQLite), EngineName)
