#pragma once

#include <QString>
#include <QTextListFormat>

#include <array>
#include <map>

// How one level of a list labels its items.
struct RtfListLevel {
    // ListStyleUndefined: the level draws no label (\levelnfc255).
    QTextListFormat::Style style = QTextListFormat::ListDecimal;
    int start = 1;
    QString prefix;                       // text before the number
    QString suffix = QStringLiteral("."); // text after it

    bool operator==(const RtfListLevel&) const = default;
};

// The style of a numbered level for a \levelnfc number; bullets for 23.
QTextListFormat::Style rtfListStyleForNfc(int nfc);

// The bullet a level's text (its one character) stands for, at a level
// whose text says nothing known.
QTextListFormat::Style rtfBulletStyle(const QString& levelText, int level);

// An item's label as a list of that style draws it: "3.", "c)", "iv.".
QString rtfListLabel(const RtfListLevel& level, int number);

// The document's \listtable and \listoverridetable: the lists by their
// \listid, each with up to nine levels, and the \ls numbers paragraphs use
// to name them.
class RtfListTable {
public:
    static constexpr int kLevels = 9;

    void startList();
    // \listid: the list's own inside \list, the list an override names
    // inside \listoverride.
    void setListId(int id);
    void startLevel();
    void setLevelNfc(int nfc);
    void setLevelStart(int start);
    // A level's \leveltext: its length byte, then text with placeholders
    // (bytes below 10) for the numbers of the levels.
    void setLevelText(const QString& text);

    void startOverride();
    void setOverrideNumber(int ls);
    // The table's group closed: the last list or override is complete.
    void end();

    // The level of the list an \ls number names; null when the document
    // does not define it.
    const RtfListLevel* level(int ls, int level) const;

private:
    // Beyond any document's lists; keeps a hostile table small.
    static constexpr size_t kMaxLists = 1000;

    struct List {
        std::array<RtfListLevel, kLevels> levels;
        int defined = 0;
    };
    std::map<int, List> m_lists;
    std::map<int, int> m_overrides; // \ls -> \listid
    List m_list;
    int m_listId = 0;
    int m_level = -1;
    bool m_inOverride = false;
    int m_overrideList = 0;
    int m_overrideNumber = 0;

    void commit();
};
