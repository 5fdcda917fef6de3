#include "yjson.h"

#include <limits>

namespace {
constexpr int kMaxNameLength = 64;
}

const YJsonNode *YJsonNode::GetChildNode(const QString &name) const {
    if (type == JSON_ARRAY) {
        const int index = name.toInt();
        if (index < 0 || index >= items.size())
            throw YJsonError(QStringLiteral("index out of bounds %1>=%2").arg(index).arg(items.size()));
        return &items.at(index);
    }
    for (const YJsonNode &item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

TJsonParser::TJsonParser(const QByteArray &data) : m_data(data) {
    root.name = QStringLiteral("root");
    root.type = JSON_STRUCT;
    if (data.startsWith("OK\r\n")) {
        httpcode = 200;
        httpmessage = QStringLiteral("OK");
    } else {
        if (!data.startsWith("HTTP/1.1 "))
            throw YJsonError(QStringLiteral("data should start with HTTP/1.1 "));
        const qsizetype lineEnd = data.indexOf("\r\n");
        const QString statusLine = QString::fromLatin1(data.mid(9, lineEnd < 0 ? -1 : lineEnd - 9));
        const qsizetype blank = statusLine.indexOf(' ');
        httpcode = (blank < 0 ? statusLine : statusLine.left(blank)).toInt();
        httpmessage = blank < 0 ? QString() : statusLine.mid(blank + 1);
    }
    if (httpcode != 200)
        return;
    qsizetype start = data.indexOf("\r\n\r\n{");
    if (start < 0)
        start = data.indexOf("\r\n\r\n[");
    if (start < 0)
        throw YJsonError(QStringLiteral("data  does not contain JSON data "));
    m_pos = start + 4;
    ParseValue(root);
}

void TJsonParser::Fail(const char *message) const {
    const qsizetype from = std::max<qsizetype>(0, m_pos - 10);
    const QString before = QString::fromLatin1(m_data.mid(from, m_pos - from));
    const QString after = QString::fromLatin1(m_data.mid(m_pos, 10));
    throw YJsonError(QString::fromUtf8(message) + QStringLiteral(" near ") + before + '*' + after);
}

char TJsonParser::Peek() const {
    if (AtEnd())
        Fail("expected end of");
    return m_data.at(m_pos);
}

void TJsonParser::SkipBlanks() {
    while (!AtEnd() && (m_data.at(m_pos) == ' ' || m_data.at(m_pos) == '\r' || m_data.at(m_pos) == '\n'))
        ++m_pos;
}

QString TJsonParser::ParseQuoted(const char *controlMessage) {
    ++m_pos; // opening quote
    const qsizetype start = m_pos;
    while (Peek() != '"') {
        if (uchar(m_data.at(m_pos)) < ' ')
            Fail(controlMessage);
        ++m_pos;
    }
    const QString text = QString::fromUtf8(m_data.mid(start, m_pos - start));
    ++m_pos; // closing quote
    return text;
}

void TJsonParser::ParseValue(YJsonNode &node) {
    SkipBlanks();
    const char c = Peek();
    if (c == '{' || c == '[') {
        if (m_depth >= MaxDepth)
            Fail("nesting too deep");
        ++m_depth;
        if (c == '{')
            ParseStruct(node);
        else
            ParseArray(node);
        --m_depth;
    } else if (c == '"') {
        node.type = JSON_STRING;
        node.svalue = ParseQuoted("invalid char: was expecting string value");
    } else if (c == '-' || (c >= '0' && c <= '9')) {
        node.type = JSON_INTEGER;
        const bool negative = c == '-';
        if (negative)
            ++m_pos;
        // Accumulated towards the sign, so the most negative value fits; beyond the range the
        // value stays at its limit rather than overflowing.
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        qint64 value = 0;
        while (!AtEnd() && m_data.at(m_pos) >= '0' && m_data.at(m_pos) <= '9') {
            const int digit = m_data.at(m_pos++) - '0';
            if (negative)
                value = value < (kMin + digit) / 10 ? kMin : value * 10 - digit;
            else
                value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
        }
        node.ivalue = value;
    } else if (c == 't' || c == 'T' || c == 'f' || c == 'F') {
        node.type = JSON_BOOLEAN;
        const qsizetype start = m_pos;
        while (!AtEnd() && QChar::fromLatin1(m_data.at(m_pos)).isLetter())
            ++m_pos;
        const QByteArray word = m_data.mid(start, m_pos - start).toLower();
        if (word != "true" && word != "false") {
            m_pos = start;
            Fail("unexpected value, was expecting \"true\" or \"false\"");
        }
        node.bvalue = word == "true";
    } else {
        Fail("invalid char: var expecting  \",0..9,t or f");
    }
}

void TJsonParser::ParseStruct(YJsonNode &node) {
    node.type = JSON_STRUCT;
    ++m_pos; // '{'
    SkipBlanks();
    if (Peek() == '}') {
        ++m_pos;
        return;
    }
    for (;;) {
        SkipBlanks();
        if (Peek() != '"')
            Fail("invalid char: var expecting \"");
        YJsonNode member;
        member.name = ParseQuoted("invalid char: was expecting an identifier compliant char").left(kMaxNameLength);
        if (Peek() != ':')
            Fail("invalid char: var expecting :");
        ++m_pos;
        ParseValue(member);
        node.items.append(std::move(member));
        const char next = Peek();
        ++m_pos;
        if (next == '}')
            return;
        if (next != ',') {
            --m_pos;
            Fail("invalid char: var expecting , or }");
        }
    }
}

void TJsonParser::ParseArray(YJsonNode &node) {
    node.type = JSON_ARRAY;
    ++m_pos; // '['
    SkipBlanks();
    if (Peek() == ']') {
        ++m_pos;
        return;
    }
    for (;;) {
        YJsonNode item;
        item.name = QString::number(node.items.size());
        ParseValue(item);
        node.items.append(std::move(item));
        const char next = Peek();
        ++m_pos;
        if (next == ']')
            return;
        if (next != ',') {
            --m_pos;
            Fail("invalid char: var expecting , or ]");
        }
    }
}
