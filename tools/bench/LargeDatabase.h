// A large laboratory for benchmarks: 10,000 pipettes in 20 departments (the first with 2,000),
// 300,000 checks and 3,000,000 weighings.
#pragma once

#include <QString>

namespace LargeDatabase {
struct Size {
    int departments = 20;
    int pipettesInFirst = 2000;
    int pipettes = 10000;
    int checksPerPipette = 30;
    int weighingsPerCheck = 10;
};

// Creates the file when it does not exist yet; returns the id of the first department.
int Ensure(const QString &fileName, const Size &size = Size());
} // namespace LargeDatabase
