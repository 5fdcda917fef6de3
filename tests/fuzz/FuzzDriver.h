// A small deterministic fuzzer: seeds taken from the string literals of the tests, mutated by a
// fixed-seed generator for a bounded number of runs, each run watched for a hang. Crashes and
// undefined behaviour are left to the sanitizers the harness is built with; an exception of a kind
// the parser does not document counts as a crash.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>

struct FuzzTarget {
    const char *name;
    // Test sources (relative to the source tree) whose string literals seed the corpus.
    QVector<const char *> seedFiles;
    // Extra seeds: whole documents that the tests build piece by piece.
    QVector<QByteArray> seeds;
    // Tokens worth inserting, for inputs whose meaning lies in a few characters.
    QVector<QByteArray> dictionary;
    // Runs one input; throws only what the parser is allowed to throw (caught inside) or
    // FuzzFinding when an invariant does not hold.
    std::function<void(const QByteArray &)> run;
};

struct FuzzFinding {
    QString what;
};

// Every C++ string literal of the file, escapes decoded.
QVector<QByteArray> StringLiterals(const QString &fileName);

// Runs the target; prints executions, crashes and hangs. 0 when nothing was found.
int RunFuzzTarget(const FuzzTarget &target, int runs, int hangSeconds);
