// A look at every window the action list opens, for anyone checking what a user meets: starts the
// stand-in server with its demo database, logs in as the demo administrator, runs every action
// that opens a window and prints, per window, one line for each of
//   RAW   a shown grid or tree column whose title is a bare field name (letters, digits, "_")
//   BOOL  a shown column whose texts are "True"/"False"
//   EMPTY a grid with no rows when the window is shown
//   WIDE  the window larger than 1280x800
//   CUT   a label narrower than its text
// With a folder as the first argument it also saves a picture of each window there.
// Optional further arguments: only these actions; "+keep" among them leaves each action's windows
// open for the next (what an action does to a window that is open already).
#include "../modules.h"
#include "demo_session.h"
#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/mainwindow/actiontable.h"
#include "veltrane/core/mainwindow/clientmain.h"
#include "veltrane/core/mainwindow/mainwiring.h"
#include "veltrane/core/mainwindow/navrun.h"
#include "veltrane/core/mainwindow/operation.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/core/session/appcontext.h"
#include "veltrane/core/session/closesys.h"
#include "veltrane/core/session/frmlogin.h"
#include "veltrane/framework/picks/pickdlg.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include <cstdio>
#include <set>

using namespace veltrane::core;
using veltrane::app::wait;

namespace {

QString outDir;
QString current;  // action name

void out(const char* kind, const QString& cls, const QString& text) {
    std::printf("%s\t%s\t%s\t%s\n", kind, qPrintable(current), qPrintable(cls), qPrintable(text));
    std::fflush(stdout);
}

void survey(QWidget* w) {
    const QString cls = w->property("windowClass").toString().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                                        : w->property("windowClass").toString();
    static const QRegularExpression raw(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    const QSize size = w->isWindow() ? w->frameGeometry().size() : w->size();
    const QSize hint = w->sizeHint();
    if (hint.width() > 1280 || hint.height() > 800 || w->minimumSizeHint().width() > 1280)
        out("WIDE", cls,
            QStringLiteral("%1x%2 hint %3x%4 min %5x%6")
                .arg(size.width())
                .arg(size.height())
                .arg(hint.width())
                .arg(hint.height())
                .arg(w->minimumSizeHint().width())
                .arg(w->minimumSizeHint().height()));
    for (QAbstractItemView* v : w->findChildren<QAbstractItemView*>()) {
        if (!v->isVisibleTo(w) || !v->model() || qobject_cast<QHeaderView*>(v)) continue;
        QHeaderView* h = nullptr;
        if (auto* t = qobject_cast<QTableView*>(v)) h = t->horizontalHeader();
        if (auto* t = qobject_cast<QTreeView*>(v)) h = t->header();
        QAbstractItemModel* m = v->model();
        const QString name = v->objectName().isEmpty() ? QString::fromLatin1(v->metaObject()->className()) : v->objectName();
        if (m->rowCount() == 0 && (qobject_cast<QTableView*>(v) || qobject_cast<QTreeView*>(v))) out("EMPTY", cls, name);
        for (int c = 0; c < m->columnCount(); ++c) {
            if (h && h->isSectionHidden(c)) continue;
            if (h && h->isHidden() && qobject_cast<QTreeView*>(v) == nullptr) continue;
            const QString title = m->headerData(c, Qt::Horizontal).toString();
            if (raw.match(title).hasMatch() && !(h && h->isHidden())) out("RAW", cls, name + QLatin1Char('.') + title);
            for (int r = 0; r < qMin(m->rowCount(), 3); ++r) {
                const QString t = m->index(r, c).data().toString();
                if (t == QLatin1String("True") || t == QLatin1String("False")) {
                    out("BOOL", cls, name + QLatin1Char('.') + title);
                    break;
                }
                if (t.contains(QLatin1String("{DEMO")) || t.contains(QRegularExpression(QStringLiteral("^\\{?[0-9A-F]{8}-"))))
                    if (!(h && h->isHidden())) {
                        out("KEY", cls, name + QLatin1Char('.') + title + QLatin1Char('=') + t);
                        break;
                    }
            }
        }
    }
    for (QLabel* l : w->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(w) || l->text().isEmpty() || l->wordWrap() || !l->pixmap().isNull()) continue;
        if (l->width() + 1 < l->sizeHint().width())
            out("CUT", cls, l->text() + QStringLiteral(" %1<%2").arg(l->width()).arg(l->sizeHint().width()));
    }
    for (QLineEdit* e : w->findChildren<QLineEdit*>()) {
        static const QRegularExpression serial(QStringLiteral("^4[0-9]{4}$"));
        if (e->isVisibleTo(w) && serial.match(e->text()).hasMatch()) out("SERIAL", cls, e->objectName() + QLatin1Char('=') + e->text());
    }
    if (!outDir.isEmpty()) {
        w->grab().save(outDir + QLatin1Char('/') + current + QLatin1Char('-') + cls + QStringLiteral(".png"));
        // a window of its own also as the screen shows it (where it lies on the screen, what is off it)
        if (w->isWindow())
            if (QScreen* screen = w->screen())
                screen->grabWindow(0).save(outDir + QLatin1Char('/') + current + QLatin1Char('-') + cls + QStringLiteral("-screen.png"));
    }
}

}  // namespace

int main(int argc, char** argv) {
    ClientApplication app(argc, argv);
    outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (outDir == QLatin1String("-")) outDir.clear();
    if (!outDir.isEmpty()) QDir().mkpath(outDir);
    QStringList only;
    bool keep = false;
    for (int i = 2; i < argc; ++i) {
        if (QString::fromLocal8Bit(argv[i]) == QLatin1String("+keep")) keep = true;
        else only << QString::fromLocal8Bit(argv[i]);
    }

    veltrane::app::DemoSession session(true);
    veltrane::app::RegisterAllWindows();
    TFrmClientMain* main = session.login();
    if (!main) return 1;
    main->resize(1280, 800);

    // Message boxes that come up while windows open are answered and named.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (QWidget* m = QApplication::activeModalWidget())
            if (auto* box = qobject_cast<QMessageBox*>(m)) {
                out("BOX", QString(), box->text());
                box->reject();
            }
    });
    boxes.start(200);

    SetModalShowHook([](QWidget* w) {
        wait(150);
        survey(w);
        w->close();
    });
    std::set<QString> skip = {QStringLiteral("DM.Ac_Quit"), QStringLiteral("OtherLoginOut"), QStringLiteral("actFace")};
    for (const ActionDef& def : ActionTable()) {
        if (!only.isEmpty() && !only.contains(def.name)) continue;
        if (skip.count(def.name) || def.kind == HandlerKind::None || def.kind == HandlerKind::Empty) continue;
        if (def.kind == HandlerKind::Own && def.own != OwnLogic::Directory) continue;
        current = def.name;
        std::printf("ACTION\t%s\t%s\n", qPrintable(def.name), qPrintable(def.caption));
        std::fflush(stdout);
        try {
            DMC_Operation()->execute(def.name);
        } catch (const std::exception& e) {
            out("ERROR", QString(), QString::fromUtf8(e.what()));
        }
        wait(150);
        if (keep) {
            // the window the action shows
            if (QMdiSubWindow* sub = main->mdiArea()->activeSubWindow(); sub && sub->widget()) survey(sub->widget());
            continue;
        }
        for (QMdiSubWindow* sub : main->mdiArea()->subWindowList())
            if (sub->widget()) survey(sub->widget());
        main->CloseAllChildren();
        wait(50);
    }
    SetModalShowHook(nullptr);
    Shutdown().showCloseWindow = [](TFrmCloseSys&) { return int(QDialog::Accepted); };
    QueryMainWindowClose(main);
    return 0;
}
