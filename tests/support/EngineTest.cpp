#include "EngineTest.h"

namespace {
Engine g_current = Engine::SQLite;
}

Engine EngineTest::Current() { return g_current; }

QString EngineTest::ServerConnectionText() { return qEnvironmentVariable("VOLUMETRA_TEST_POSTGRESQL"); }

// Fixture members are made before SetUp runs. Without a server they stay on SQLite: SetUp skips
// the test anyway.
EngineTest::EngineTest() {
    if (GetParam() == Engine::SQLite || !ServerConnectionText().isEmpty())
        g_current = GetParam();
}

EngineTest::~EngineTest() { g_current = Engine::SQLite; }

void EngineTest::SetUp() {
    if (GetParam() == Engine::PostgreSQL && ServerConnectionText().isEmpty())
        GTEST_SKIP() << "PostgreSQL not configured: set VOLUMETRA_TEST_POSTGRESQL (see "
                        "scripts/postgres-test-server.sh) to run this test on the server";
    g_current = GetParam();
}

void EngineTest::TearDown() { g_current = Engine::SQLite; }

std::string EngineName(const testing::TestParamInfo<Engine> &info) {
    return info.param == Engine::PostgreSQL ? "PostgreSQL" : "SQLite";
}

void PrintTo(Engine engine, std::ostream *out) { *out << (engine == Engine::PostgreSQL ? "PostgreSQL" : "SQLite"); }
