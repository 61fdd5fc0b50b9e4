// The import menu's entries and the hidden buttons of the valuation import window, and what the
// imports need of the client core by default (the libraries, file dialogs, the import wizard).
#include "import_common.h"
#include "veltrane/boq/imports.h"
#include "veltrane/core/mainwindow/outsidelibs.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/framework/import/drsjanc.h"
#include "veltrane/os/shell.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace veltrane::boq {

using namespace imports;
using framework::ControlKind;
using framework::ControlState;

void Excel2Click(ValuationImportModel& m) {
    // Without a file hook the path stays empty, just as when the user cancels the dialog, and the
    // click ends silently. A file that was chosen but cannot be opened raises an error instead.
    const QString path = m.Hooks.chooseFile ? m.Hooks.chooseFile(u"xml文件|*.xml|所有文件|*.*"_s) : QString();
    if (path.isEmpty()) return;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw core::Error(u"无法读取文件："_s + path);
    ImportXmlDocument(m, f.readAll());
}

// The handlers hold the model by reference, so it must stay at its address as long as a control
// can fire.
void InstallImportEntries(ValuationImportModel& m) {
    framework::ControlSet& c = m.Controls;
    c[QStringLiteral("N2015")].tag = 1;
    c[QStringLiteral("N2015")].onClick = [&m] { MenuItem1Click(m, 1); };
    c[QStringLiteral("N2013")].tag = 2;
    c[QStringLiteral("N2013")].onClick = [&m] { MenuItem1Click(m, 2); };
    c[QStringLiteral("NQS")].tag = 2;
    c[QStringLiteral("NQS")].onClick = [] {};
    c[QStringLiteral("NExcel")].enabled = true;
    c[QStringLiteral("NExcel")].onClick = [&m] { mniExcel1Click(m); };
    c[QStringLiteral("NXML")].enabled = true;
    c[QStringLiteral("NXML")].onClick = [&m] { Excel2Click(m); };
    c[QStringLiteral("NExcelStd")].onClick = [&m] { Excel1Click(m); };
    c[QStringLiteral("NTemplate")].onClick = [&m] { mbxls1Click(m); };
    c[QStringLiteral("NOperTemplate")].onClick = [&m] { mbxls1Click(m); };
    // Hidden, yet not without effect: ImportExchangeTables reads its checked state to decide
    // whether new bill items go under the current item or beside it.
    c.add(QStringLiteral("CheckBox1"), ControlKind::Check, QStringLiteral("pnlQuery"), u"非配合比"_s).visible = false;
    ControlState& split = c.add(QStringLiteral("Button2"), ControlKind::Button, QStringLiteral("PnlBotton"), u"分离材料规格"_s);
    split.visible = false;
    split.onClick = [&m] { Button2Click(m); };
    ControlState& renumber = c.add(QStringLiteral("Button3"), ControlKind::Button, QStringLiteral("PnlBotton"), u"分部编号调整"_s);
    renumber.visible = false;
    renumber.onClick = [&m] { Button3Click(m); };
}

namespace {

// The one wizard of the valuation window, kept while the window lives (freed with it).
void runWizard(ImportWizardRun& run) {
    // This is a reference to the shared slot, so the assignment below registers the new wizard.
    // The QPointer turns null when the widget is destroyed, and the next run then builds a fresh
    // one.
    QPointer<QWidget>& ref = core::FormRef(QStringLiteral("TFrmDRSJ"));
    if (!ref) ref = new framework::TFrmDRSJ(run.context);
    auto* wizard = qobject_cast<framework::TFrmDRSJ*>(ref.data());
    if (!wizard) return;
    // Repeated on each run because a kept wizard still has the context of the run before.
    wizard->SetContext(run.context);
    wizard->SetImportMode(run.mode);
    if (run.mode == 2) {
        wizard->wizard().SetItemCaption(QStringLiteral("pmiResPrice"), u"单价或费率"_s);
        wizard->wizard().SetItemCaption(QStringLiteral("pmiResMoney"), u"合价或金额"_s);
    }
    // Anything but 1 counts as cancelled and leaves the rows, the options and the sheet of the run
    // untouched.
    run.ok = core::ExecModal(wizard) == 1;
    if (!run.ok) return;
    dataset::ClientDataSet& rows = wizard->CdsBudgetMaterial();
    // The result is taken out as bytes, so the caller needs no access to the wizard's dataset; an
    // inactive dataset gives an empty array.
    run.rows = rows.active() ? rows.data() : QByteArray();
    auto checked = [wizard](const char* name) {
        // A check box that the wizard does not have counts as unticked.
        auto* box = wizard->findChild<QCheckBox*>(QString::fromLatin1(name));
        return box && box->isChecked();
    };
    run.measures = checked("ChkCS");
    run.materialPlusAux = checked("chkzcfc");
    run.itemList = checked("chkqdjjb");
    run.priceAnalysis = checked("chkzhdjfxb");
    // The grid counts rows and columns from 1 and takes the column first, while the copy counts
    // from 0: cell (1, 1) ends up as run.sheet[0][0].
    const sheet::SheetModel& grid = wizard->wizard().grid();
    for (int r = 1; r <= grid.rowCount(0); ++r) {
        QStringList texts;
        for (int col = 1; col <= grid.colCount(0); ++col) texts << grid.cellText(col, r, 0);
        run.sheet.push_back(texts);
    }
}

}  // namespace

void AddImportDefaults(ValuationHooks& h) {
    // The tags are those InstallImportEntries passes on: 1 from N2015, 2 from N2013.
    h.importLibrary = [](int tag, const QString& path) {
        return tag == 1 ? core::ImportValuationProject2014(path) : core::ImportValuationProjectOld(path);
    };
    // Turns pairs of caption and pattern parted by bars into Qt's filter form:
    // "A|*.xls;*.xlsx|B|*.*" becomes "A (*.xls *.xlsx);;B (*.*)". A last part without a partner is
    // dropped.
    h.chooseFile = [](const QString& filter) {
        QString qtFilter;
        const QStringList parts = filter.split(QLatin1Char('|'));
        for (int i = 0; i + 1 < parts.size(); i += 2) {
            if (!qtFilter.isEmpty()) qtFilter += QStringLiteral(";;");
            qtFilter += parts[i] + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                        QLatin1Char(')');
        }
        return QFileDialog::getOpenFileName(nullptr, QString(), QString(), qtFilter);
    };
    h.importWizard = runWizard;
    h.shellOpen = [](const QString& path) { return os::shellOpen(path); };
}

}  // namespace veltrane::boq
