// The JSON reader of the sensor layer: a device's reply (status line, headers, body) into a tree
// of nodes. It accepts the plain subset that the devices write: structs, arrays, strings without
// escapes, integers and booleans.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <stdexcept>

enum YJsonType { JSON_STRING = 0, JSON_INTEGER = 1, JSON_BOOLEAN = 2, JSON_STRUCT = 3, JSON_ARRAY = 4 };

struct YJsonNode {
    QString name; // at most 64 characters; array items are named by their index
    YJsonType type = JSON_STRUCT;
    QString svalue;
    qint64 ivalue = 0;
    bool bvalue = false;
    QVector<YJsonNode> items;

    // The member of a struct by exact name, or nullptr. For an array the name is an index, and an
    // index at or beyond the count raises "index out of bounds " + index + ">=" + count.
    const YJsonNode *GetChildNode(const QString &name) const;
};

class YJsonError : public std::runtime_error {
public:
    explicit YJsonError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class TJsonParser {
public:
    // Structs and arrays nested deeper than this are refused ("nesting too deep"): the parser
    // recurses, and a device document is three levels deep.
    static constexpr int MaxDepth = 100;

    // Parses a whole reply; raises YJsonError with the parser's message.
    explicit TJsonParser(const QByteArray &data);

    int httpcode = 0;
    QString httpmessage;
    // The body as a member named "root"; an empty struct when the status is not 200.
    YJsonNode root;

private:
    [[noreturn]] void Fail(const char *message) const;
    void SkipBlanks();
    bool AtEnd() const { return m_pos >= m_data.size(); }
    char Peek() const;
    void ParseValue(YJsonNode &node);
    void ParseStruct(YJsonNode &node);
    void ParseArray(YJsonNode &node);
    QString ParseQuoted(const char *controlMessage);

    QByteArray m_data;
    qsizetype m_pos = 0;
    int m_depth = 0;
};
