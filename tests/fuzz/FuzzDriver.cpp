#include "FuzzDriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
// xorshift64*: the same sequence on every machine, so a finding can be replayed.
class Random {
public:
    explicit Random(quint64 seed) : m_state(seed ? seed : 1) {}
    quint64 next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return m_state * 0x2545F4914F6CDD1DULL;
    }
    int below(qsizetype n) { return n <= 0 ? 0 : int(next() % quint64(n)); }

private:
    quint64 m_state;
};

QByteArray Mutate(QByteArray data, const QVector<QByteArray> &corpus, const QVector<QByteArray> &dictionary,
                  Random &random) {
    static const char interesting[] = {'\0', '\r', '\n', '"', '{', '}', '[', ']',  ',',    ':',    '-',
                                       '#',  '=',  ' ',  '.', '9', '0', 'e', '\t', '\x7f', '\xc3', '\xff'};
    const int steps = 1 + random.below(4);
    for (int s = 0; s < steps; ++s) {
        const int pos = random.below(data.size() + 1);
        switch (random.below(9)) {
        case 0: // flip a bit
            if (!data.isEmpty())
                data[pos % data.size()] = char(data[pos % data.size()] ^ (1 << random.below(8)));
            break;
        case 1: // insert a telling character
            data.insert(pos, interesting[random.below(sizeof interesting)]);
            break;
        case 2: // insert a random byte
            data.insert(pos, char(random.below(256)));
            break;
        case 3: // delete a stretch
            data.remove(pos, 1 + random.below(8));
            break;
        case 4: { // repeat a stretch, up to nesting and length that hurt
            const QByteArray piece = data.mid(pos, 1 + random.below(8));
            data.insert(pos, piece.repeated(1 + random.below(random.below(4) == 0 ? 20000 : 8)));
            break;
        }
        case 5: // a token of the target's language
            if (!dictionary.isEmpty())
                data.insert(pos, dictionary[random.below(dictionary.size())]);
            break;
        case 6: // splice with another seed
            if (!corpus.isEmpty()) {
                const QByteArray &other = corpus[random.below(corpus.size())];
                data = data.left(pos) + other.mid(random.below(other.size() + 1));
            }
            break;
        case 7: // cut short
            data.truncate(pos);
            break;
        default: // a long run of digits
            data.insert(pos, QByteArray(1 + random.below(40), char('0' + random.below(10))));
            break;
        }
    }
    // Inputs stay small enough that a run takes milliseconds.
    if (data.size() > 65536)
        data.truncate(65536);
    return data;
}
} // namespace

QVector<QByteArray> StringLiterals(const QString &fileName) {
    QFile file(fileName);
    QVector<QByteArray> literals;
    if (!file.open(QIODevice::ReadOnly))
        return literals;
    const QByteArray text = file.readAll();
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '\'' && i + 2 < text.size()) { // skip character literals such as '"'
            i += text[i + 1] == '\\' ? 3 : 2;
            continue;
        }
        if (text[i] != '"' || (i > 0 && text[i - 1] == 'R'))
            continue;
        QByteArray literal;
        for (++i; i < text.size() && text[i] != '"' && text[i] != '\n'; ++i) {
            if (text[i] != '\\' || i + 1 >= text.size()) {
                literal += text[i];
                continue;
            }
            const char c = text[++i];
            switch (c) {
            case 'r':
                literal += '\r';
                break;
            case 'n':
                literal += '\n';
                break;
            case 't':
                literal += '\t';
                break;
            case '0':
                literal += '\0';
                break;
            case 'x': {
                int value = 0, digits = 0;
                while (digits < 2 && i + 1 < text.size() && isxdigit(uchar(text[i + 1]))) {
                    value = value * 16 + QByteArray(1, text[++i]).toInt(nullptr, 16);
                    ++digits;
                }
                literal += char(value);
                break;
            }
            default:
                literal += c;
                break;
            }
        }
        literals.append(literal);
    }
    return literals;
}

int RunFuzzTarget(const FuzzTarget &target, int runs, int hangSeconds) {
    QVector<QByteArray> corpus = target.seeds;
    for (const char *file : target.seedFiles)
        corpus += StringLiterals(QStringLiteral(VOLUMETRA_SOURCE_DIR "/") + QLatin1String(file));
    corpus.append(QByteArray());
    const qsizetype seedCount = corpus.size();

    // The watchdog: a run that has not finished after hangSeconds is a hang; the input is printed
    // and the process ends, since a looping parser cannot be stopped from outside.
    std::atomic<qint64> startedMs{-1};
    std::atomic<bool> done{false};
    QByteArray current;
    QElapsedTimer clock;
    clock.start();
    std::thread watchdog([&] {
        while (!done) {
            const qint64 started = startedMs;
            if (started >= 0 && clock.elapsed() - started > hangSeconds * 1000) {
                std::fprintf(stderr, "%s: HANG (over %d s) on input (hex) %s\n", target.name, hangSeconds,
                             current.left(512).toHex().constData());
                std::fflush(stderr);
                std::_Exit(3);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    Random random(0x5eed0000ULL + quint64(qHash(QByteArray(target.name))));
    int executions = 0, crashes = 0;
    qint64 slowestMs = 0;
    for (int i = 0; i < runs; ++i) {
        // Each seed runs once as it is, then mutants of random seeds.
        QByteArray input = i < corpus.size()
                               ? corpus[i]
                               : Mutate(corpus[random.below(corpus.size())], corpus, target.dictionary, random);
        current = input;
        const qint64 started = clock.elapsed();
        startedMs = started;
        try {
            target.run(input);
        } catch (const FuzzFinding &finding) {
            ++crashes;
            std::fprintf(stderr, "%s: FINDING %s on input (hex) %s\n", target.name, qPrintable(finding.what),
                         input.left(512).toHex().constData());
        } catch (const std::exception &e) {
            ++crashes;
            std::fprintf(stderr, "%s: UNEXPECTED EXCEPTION %s on input (hex) %s\n", target.name, e.what(),
                         input.left(512).toHex().constData());
        }
        startedMs = -1;
        slowestMs = std::max(slowestMs, clock.elapsed() - started);
        ++executions;
        // Inputs that ran become material for later mutants, so depth and length build up.
        if (corpus.size() < 4096 && random.below(16) == 0)
            corpus.append(input);
    }
    done = true;
    watchdog.join();
    std::printf("%s: %d executions, %d crashes, 0 hangs, %lld seeds, slowest run %lld ms, %lld ms in all\n",
                target.name, executions, crashes, qlonglong(seedCount), qlonglong(slowestMs),
                qlonglong(clock.elapsed()));
    return crashes == 0 ? 0 : 1;
}
