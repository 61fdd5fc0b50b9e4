// The whole menu tree and the whole action list of the program, every part registered, against
// their written copies: every entry's caption, action, state and place, and every action's row.
// A change of the menus or of the list shows here line by line.
//
// VELTRANE_WRITE_SNAPSHOTS=<folder> writes the copies afresh into the folder instead.
#include "../modules.h"
#include "recording_windows.h"

#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/core/mainwindow/menumodel.h"
#include "veltrane/core/mainwindow/operation.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>

using namespace veltrane::core;

namespace {

// The parts are built in the order they are declared: windows takes run, and op takes run, session
// and windows, so those three must stay above op. The lookups set in the constructor capture this,
// so a Program has to stay where it was built; a copy's menus would still ask the first one's op.
struct Program {
    SimpleRunDescriptor run;
    SimpleSession session;
    veltrane::core::testing::RecordingWindows windows{run};
    TDMC_Operation op{run, session, windows};
    MenuModel main{BuildMainMenu()};
    MenuModel tree{BuildTreeMenu()};
    Program() {
        // Runs for each Program, five times when both tests share a process, so registering again
        // must leave the same rows, or the action list copy would depend on which tests ran
        // before.
        veltrane::app::RegisterAllWindows();
        // Ties each entry to its action by name: the state comes from op, which is why the same
        // menu can read differently after AfterLogin.
        main.setActionLookup([this](const QString& n) { return op.state(n); });
        tree.setActionLookup([this](const QString& n) { return op.state(n); });
        op.setMainMenu(&main);
    }
};

// One line per entry in the order forEach visits them, indented two spaces per level below the
// first: level 3 gives 2 * (3 - 1) = 4 spaces. Caption, enabled and shown are asked of the model,
// the other columns are read from the entry itself.
QStringList lines(MenuModel& m) {
    QStringList out;
    m.forEach([&](MenuEntry& e, int level) {
        out << QString(2 * (level - 1), QLatin1Char(' ')) + m.caption(e) + QStringLiteral(" | ") + e.action + QStringLiteral(" | ") +
                   e.name + QStringLiteral(" | ") + e.command + QStringLiteral(" | ") +
                   (m.enabled(e) ? QStringLiteral("enabled") : QStringLiteral("disabled")) + QLatin1Char(' ') +
                   (m.visible(e) ? QStringLiteral("shown") : QStringLiteral("hidden")) + QStringLiteral(" tag ") + QString::number(e.tag);
    });
    return out;
}

// A fixed value is quoted and a value taken from the caption is not, so an empty text (="") and
// the marker cannot be confused.
QString runText(const RunSet& r) {
    return RunFieldName(r.field) + QLatin1Char('=') +
           (r.fromCaption ? QStringLiteral("<caption>") : QLatin1Char('"') + r.value + QLatin1Char('"'));
}

// Enumerations are written as their numbers, so inserting or reordering enumerators changes the
// copy even where no row was touched.
QString rowText(const ActionDef& d) {
    QStringList parts{d.name,
                      d.category,
                      d.caption,
                      QStringLiteral("hint=") + d.hint,
                      QStringLiteral("tag=") + QString::number(d.tag),
                      QStringLiteral("image=") + QString::number(d.imageIndex),
                      d.visible ? QStringLiteral("visible") : QStringLiteral("hidden"),
                      d.enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"),
                      QStringLiteral("kind=") + QString::number(static_cast<int>(d.kind)),
                      QStringLiteral("handler=") + d.handler,
                      QStringLiteral("own=") + QString::number(static_cast<int>(d.own)),
                      QStringLiteral("dir=") + d.dirClass + QLatin1Char('/') + d.dirType};
    // Branches keep their stored order, so swapping two of them shows as a change.
    for (const HandlerBranch& b : d.branches) {
        QStringList run;
        for (const RunSet& r : b.run) run << runText(r);
        QStringList session;
        for (const SessionSet& s : b.session)
            session << SessionFieldName(s.field) + QLatin1Char('=') + QLatin1Char('"') + s.value + QLatin1Char('"');
        QStringList hidden;
        for (int t : b.hiddenTabs) hidden << QString::number(t);
        // Each arg call fills the lowest markers left, so the calls must follow the numbering. The
        // calls with two texts fill two markers at once: run and session go to %3 and %4, hidden
        // and click to %10 and %11.
        parts << QStringLiteral("[when=%1 reset=%2 run{%3} session{%4} open=%5 %6 end=%7 tab=%8/%9 hidden{%10} click=%11 clear=%12]")
                     .arg(static_cast<int>(b.when))
                     .arg(b.resetFirst)
                     .arg(run.join(QLatin1Char(',')), session.join(QLatin1Char(',')))
                     .arg(static_cast<int>(b.open))
                     .arg(b.windowClass)
                     .arg(b.endProgress)
                     .arg(static_cast<int>(b.tabWhen))
                     .arg(b.tab)
                     .arg(hidden.join(QLatin1Char(',')), b.clickButton)
                     .arg(b.clearTheTypeAfter);
    }
    return parts.join(QStringLiteral(" | "));
}

QStringList readCopy(const char* name) {
    QFile f(QStringLiteral(VELTRANE_SNAPSHOT_DIR "/") + QString::fromLatin1(name));
    // An unreadable copy becomes one line with its path, so the comparison fails and names the
    // file.
    if (!f.open(QIODevice::ReadOnly)) return {QStringLiteral("(no copy: ") + f.fileName() + QLatin1Char(')')};
    QStringList out = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The final newline leaves an empty last piece: "a\nb\n" splits into "a", "b" and "", and only
    // that last one is dropped.
    if (!out.isEmpty() && out.back().isEmpty()) out.removeLast();
    return out;
}

// The copy when one is being written, else a comparison with it line by line.
void compare(const char* name, const QStringList& now) {
    const QByteArray folder = qgetenv("VELTRANE_WRITE_SNAPSHOTS");
    // Nothing is compared in this mode, so the test passes once the file opens. The folder must
    // already exist, as QFile does not create it.
    if (!folder.isEmpty()) {
        QFile f(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QString::fromLatin1(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write((now.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        return;
    }
    const QStringList copy = readCopy(name);
    // Runs to the longer list, the shorter side reading "(none)". Lines are matched by position,
    // so one inserted entry also reports the lines shifted after it.
    for (int i = 0; i < std::max(copy.size(), now.size()); ++i)
        EXPECT_EQ(i < now.size() ? now[i] : QStringLiteral("(none)"), i < copy.size() ? copy[i] : QStringLiteral("(none)"))
            << name << " line " << i + 1;
}

// Every entry of the main menu and of the navigation tree, as the program starts, for the
// administrator after login and for a user with the rights of some captions only.
TEST(MenuTree, EveryEntryInItsPlaceWithItsCaptionAndState) {
    QStringList out;
    {
        // Each block builds its own Program, so no login or rights carry over into the next
        // section.
        Program p;
        out << QStringLiteral("== main menu, at start") << lines(p.main) << QStringLiteral("== tree menu, at start") << lines(p.tree);
    }
    {
        Program p;
        p.session.user = QStringLiteral("Admin");
        p.op.AfterLogin();
        out << QStringLiteral("== main menu, administrator") << lines(p.main);
    }
    {
        Program p;
        p.session.user = QStringLiteral("zhangsan");
        // Set before AfterLogin, like the user, so that the login works with these rights. A
        // caption holding either word is granted.
        p.op.setRowRights([](const QString& caption, QString*, bool*) {
            return caption.contains(QStringLiteral("材料")) || caption.contains(QStringLiteral("合同"));
        });
        p.op.AfterLogin();
        out << QStringLiteral("== main menu, rights of the materials and contract captions") << lines(p.main);
    }
    {
        Program p;
        p.session.isAZ = true;
        p.session.user = QStringLiteral("Admin");
        p.op.AfterLogin();
        out << QStringLiteral("== main menu, installation mode") << lines(p.main);
    }
    compare("menu_tree.txt", out);
}

// Every row of the action list (by name) with all it holds, and the categories with their counts
// in the order of the list.
TEST(MenuTree, EveryActionRowAndTheCategories) {
    // Built for its constructor alone, which registers the rows read below.
    Program p;
    QStringList rows;
    for (const ActionDef& d : ActionTable()) rows << rowText(d);
    // Sorted by text, which starts with the name, so a mere change of order in the table does not
    // show here; the categories and main-tool rows keep theirs.
    rows.sort();
    QStringList out{QStringLiteral("== categories")};
    for (const CategoryCount& c : ActionCategories()) out << c.category + QLatin1Char(' ') + QString::number(c.count);
    out << QStringLiteral("== rows") << rows;
    out << QStringLiteral("== main-tool rows");
    for (const ActionDef& d : MainToolActionTable()) out << rowText(d);
    out << QStringLiteral("== the handler bound to no action") << rowText(ManWorkPayHandler());
    compare("action_rows.txt", out);
}

}  // namespace
