/*
 * Builds SQL condition fragments for a query column and runs the dialog in which the user edits
 * them. CxtjInputModel holds the state and the rules; Tfrm_cxtj_input copies its widgets into the
 * model with pull(), runs one model operation and copies the result back with push(). Each
 * condition lives at the same index in three lists: the entry's FldLines, displayLines and
 * sqlLines. setTarget() has to come before show(), and show() before add, select or delete,
 * because it fills the two text lists from the entry; edit() keeps that order. Bad input is
 * reported by throwing core::Error, which skips the steps that follow.
 */
#include "veltrane/framework/query/cxtj_input.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/msgbox.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/core/helpers/sqltext.h"
#include "veltrane/core/mainwindow/windowhelpers.h"
#include "veltrane/dataset/clientdataset.h"
#include "veltrane/os/ini.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace veltrane::framework {

using dataset::ClientDataSet;
using dataset::Field;

// These captions are the keys that OperatorToSql() compares against, so a caption added or
// reworded here needs the same change there. Their order is the order in the P_2 box.
QStringList ConditionOperators() {
    return {QStringLiteral("等于"), QStringLiteral("不等于"),   QStringLiteral("大于"),  QStringLiteral("大于等于"),
            QStringLiteral("小于"), QStringLiteral("小于等于"), QStringLiteral("类似于")};
}

// Matches the whole caption, so 大于 and 大于等于 cannot be confused whatever the order of the tests. A
// caption that is not in the list, including an empty one, gives back current unchanged.
QString OperatorToSql(const QString& caption, const QString& current) {
    if (caption == QStringLiteral("等于")) return QStringLiteral("=");
    if (caption == QStringLiteral("不等于")) return QStringLiteral("<>");
    if (caption == QStringLiteral("大于")) return QStringLiteral(">");
    if (caption == QStringLiteral("小于")) return QStringLiteral("<");
    if (caption == QStringLiteral("大于等于")) return QStringLiteral(">=");
    if (caption == QStringLiteral("小于等于")) return QStringLiteral("<=");
    if (caption == QStringLiteral("类似于")) return QStringLiteral("like");
    return current;
}

// The default file for the value history; a model with its own iniPath_ does not use it.
QString QLookIniPath() { return core::AppPath() + QStringLiteral("QLook.ini"); }

namespace {

const QString kYes = QStringLiteral("是");
const QString kNo = QStringLiteral("否");
const QString kAnd = QStringLiteral("并且");
const QString kOr = QStringLiteral("或者");

// A number as SQL can take it literally; anything else is quoted.
bool isPlainNumber(const QString& v) {
    // Accepts 12, -3.5, .5, 5. and 1e3. An empty text, 1,000 or 12abc fails and is therefore
    // quoted by add().
    static const QRegularExpression re(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    return re.match(v).hasMatch();
}

// Looks only at fields with the Data role, the same filter show() uses to fill fieldLabels. When
// two fields share a display label, the first one wins.
Field* fieldByLabel(ClientDataSet* ds, const QString& label) {
    if (!ds) return nullptr;
    for (int i = 0; i < ds->fieldCount(); ++i) {
        Field& f = ds->field(i);
        if (f.role() == dataset::FieldRole::Data && f.displayLabel() == label) return &f;
    }
    return nullptr;
}

}  // namespace

// Both pointers are borrowed, so the entry and the dataset must stay alive while the model works
// on them. add(), deleteLine() and chooseField() write straight into the entry rather than into a
// copy.
void CxtjInputModel::setTarget(TCLSField_STAT* entry, ClientDataSet* ds) {
    entry_ = entry;
    ds_ = ds;
}

QString CxtjInputModel::iniPath() const { return iniPath_.isEmpty() ? QLookIniPath() : iniPath_; }

QString CxtjInputModel::kind() const { return entry_ ? entry_->FldKind : QString(); }

// The negated flag is also stored as text in LineYesNo, and reading a line back treats everything
// except 是 as negated.
QString CxtjInputModel::yesNoCaption() const { return negated ? kNo : kYes; }

// Gives the value box a starting text from the dataset's current row. The result is empty when
// there is no target, the dataset is closed or has no rows, or the column is not found.
QString CxtjInputModel::currentRowValue() const {
    if (!ds_ || !entry_ || !ds_->active() || ds_->isEmpty()) return {};
    Field* f = ds_->findField(entry_->FldName);
    return f ? f->asString() : QString();
}

// Kind D uses the three date boxes and the other kinds the value box, except X, which shows
// neither because add() takes its value from operatorCaption.
void CxtjInputModel::panelsForKind() {
    const QString k = kind();
    datePanelVisible = k == QStringLiteral("D");
    valuePanelVisible = k != QStringLiteral("D") && k != QStringLiteral("X");
}

// Rebuilds the whole state from the target. Lists left over from the previous entry are cleared
// before the check on entry_, so a model without an entry ends up with no lines.
void CxtjInputModel::show() {
    fieldLabels.clear();
    if (ds_)
        for (int i = 0; i < ds_->fieldCount(); ++i) {
            const Field& f = ds_->field(i);
            if (f.role() == dataset::FieldRole::Data) fieldLabels << f.displayLabel();
        }
    displayLines.clear();
    sqlLines.clear();
    // -1 means that no line is current; push() then sets no row in the list.
    currentLine = -1;
    if (!entry_) return;
    panelsForKind();
    fieldLabel = entry_->FldLabel;
    valueHistory.clear();
    // The history is filed by dataset name as section and field label as key, in comma text. A
    // dataset without a name has no section, so nothing is read here or written in confirm().
    if (ds_ && !ds_->name().isEmpty()) {
        os::IniFile ini(iniPath());
        valueHistory = core::CommaTextToList(ini.readString(ds_->name(), fieldLabel, QString(), false));
    }
    // With no conditions yet, the dialog starts as a plain positive condition on the value of the
    // current row.
    if (entry_->FldLines.empty()) {
        negated = false;
        value = currentRowValue();
        return;
    }
    for (const Ttj_Record& line : entry_->FldLines) {
        displayLines << line.LineConj + u' ' + line.LineFldLabel + line.LineYesNo + line.LineOperator + line.LineValue;
        sqlLines << line.LineSql;
    }
    // The inputs start from the first stored line; FldLines is known to be non-empty here because
    // of the return above.
    const Ttj_Record& first = entry_->FldLines.front();
    negated = first.LineYesNo != kYes;
    const QString k = kind();
    if (k == QStringLiteral("D")) {
        year = first.LineValue.mid(0, 4);
        month = first.LineValue.mid(5, 2);
        day = first.LineValue.mid(8, 2);
    } else if (k == QStringLiteral("N") || k == QStringLiteral("C") || k == QStringLiteral("Y")) {
        value = first.LineValue;
        value = currentRowValue();
    }
}

// Points the entry itself at another column. Lines added from now on take the new name, label and
// kind, while existing lines keep the ones copied into them. The entry's texts are cut to 60
// bytes, but fieldLabel keeps the full label so that push() can find it in the combo box.
void CxtjInputModel::chooseField(const QString& label) {
    if (!entry_) return;
    Field* f = fieldByLabel(ds_, label);
    fieldLabel = label;
    entry_->FldLabel = CutToBytes(label, 60);
    if (f) {
        entry_->FldName = CutToBytes(f->fieldName(), 60);
        entry_->FldKind = DataKindOf(*f);
    }
    datePanelVisible = entry_->FldKind == QStringLiteral("D");
    valuePanelVisible = !datePanelVisible;
}

void CxtjInputModel::setNegated(bool n) { negated = n; }

void CxtjInputModel::setConjunction(const QString& conj) { conjunction = conj; }

// Checks the input for the column's kind first, then builds one line and appends it to the entry
// and to both text lists. All throws come before the first append, so rejected input leaves the
// three lists unchanged and in step.
void CxtjInputModel::add() {
    if (!entry_) return;
    const QString k = kind();
    QString dateText;
    if (k == QStringLiteral("N") || k == QStringLiteral("C") || k == QStringLiteral("Y")) {
        if (value.trimmed().isEmpty()) throw core::Error(QStringLiteral("必须输入查询值！"));
    } else if (k == QStringLiteral("X")) {
        // For this kind the operator box supplies the value itself, so an empty caption means that
        // nothing was chosen.
        if (operatorCaption.isEmpty()) throw core::Error(QStringLiteral("请在列表框中选择要查询的值"));
    } else if (k == QStringLiteral("D")) {
        dateText = year + u'-' + month + u'-' + day;
        // The calendar check rejects dates that merely look right: 2024-3-5 passes, 2023-2-30 does
        // not. Empty boxes fail here too.
        if (!QDate::fromString(dateText, QStringLiteral("yyyy-M-d")).isValid()) throw core::Error(QStringLiteral("年、月、日输入非法！"));
    }
    Ttj_Record line;
    line.LineYesNo = yesNoCaption();
    // An empty conjunction counts as 并且.
    line.LineConj = CutToBytes(conjunction.isEmpty() ? kAnd : conjunction, 4);
    // The leading and trailing blanks matter, because the fragments carry their own conjunction
    // and are joined to the column name with no separator added. For column AGE, operator 大于 and
    // value 5 of kind N, the fragment is " and " + five blanks + "AGE>5"; negated, it is " and
    // Not AGE>5".
    const QString j = line.LineConj == kOr ? QStringLiteral(" Or  ") : QStringLiteral(" and ");
    const QString g = negated ? QStringLiteral(" Not ") : QStringLiteral("     ");
    const QString& f = entry_->FldName;

    QString op, v;
    if (k == QStringLiteral("X")) {
        // X is always an equality test: the caption from P_2 becomes the value, and the operator
        // is fixed.
        line.LineOperator = QStringLiteral("等于");
        op = QStringLiteral("=");
        v = operatorCaption;
    } else {
        line.LineOperator = CutToBytes(operatorCaption, 10);
        op = OperatorToSql(operatorCaption).trimmed();
        // A date goes in as the text that was just validated; other values lose their surrounding
        // blanks, matching the empty check above.
        v = k == QStringLiteral("D") ? dateText : value.trimmed();
        line.LineValue = CutToBytes(v, 60);
    }
    const bool like = op.compare(QStringLiteral("like"), Qt::CaseInsensitive) == 0;
    // A word operator needs blanks around it, or it would run into the column name; symbols such
    // as >= do not.
    if (like) op = QStringLiteral(" Like ");

    QString text;
    if (like) {
        // the value is searched anywhere in the column, for every kind
        text = j + g + f + op + core::QuotedLike(v);
    } else if (k == QStringLiteral("N")) {
        // For kind N a value of 12.5 is written bare, while abc or 1,000 is quoted so that it
        // stays a single literal instead of becoming loose SQL text.
        text = j + g + f + op + (isPlainNumber(v) ? v : core::QuotedStr(v));
    } else {
        text = j + g + f + op + core::QuotedStr(v);
    }
    line.LineFldName = entry_->FldName;
    line.LineFldLabel = entry_->FldLabel;
    line.LineSql = text;
    // Runs last, over the finished fragment, so a * typed by the user reaches the database as the
    // SQL wildcard %.
    line.LineSql.replace(u'*', u'%');
    entry_->FldLines.push_back(line);
    sqlLines << line.LineSql;
    if (k == QStringLiteral("X"))
        displayLines << line.LineConj + fieldLabel + QStringLiteral("->") + line.LineYesNo + QStringLiteral("等于") + v;
    else
        displayLines << line.LineConj + fieldLabel + QStringLiteral("->") + line.LineYesNo + QStringLiteral("    ") + operatorCaption +
                            QStringLiteral("    ") + v + QStringLiteral("    ");
    // The new line becomes the current one, so push() highlights it.
    currentLine = static_cast<int>(entry_->FldLines.size()) - 1;
}

// Lets the user skip the add button: with no lines yet, the inputs themselves become the only
// condition. If add() throws, the history is not saved either. When lines already exist, the
// inputs are not added as a further condition.
void CxtjInputModel::confirm() {
    if (displayLines.isEmpty()) add();
    const QString v = value.trimmed();
    // Keeps one copy of each trimmed value, in order of first use; an empty value is not
    // remembered.
    if (!v.isEmpty() && !valueHistory.contains(v)) valueHistory << v;
    if (ds_ && !ds_->name().isEmpty()) {
        os::IniFile ini(iniPath());
        ini.writeString(ds_->name(), fieldLabel, core::ListToCommaText(valueHistory));
    }
}

// Copies a stored line back into the inputs, depending on the kind of the entry rather than of the
// line. For kind X only the negation changes. The operator and the conjunction are left as they
// are.
void CxtjInputModel::showLineValues(const Ttj_Record& line) {
    negated = line.LineYesNo != kYes;
    const QString k = kind();
    if (k == QStringLiteral("D")) {
        year = line.LineValue.mid(0, 4);
        month = line.LineValue.mid(5, 2);
        day = line.LineValue.mid(8, 2);
    } else if (k == QStringLiteral("N") || k == QStringLiteral("C") || k == QStringLiteral("Y")) {
        value = line.LineValue;
    }
}

// An index outside FldLines is ignored, so the list's -1 for no row does no harm.
void CxtjInputModel::selectLine(int index) {
    if (!entry_ || index < 0 || index >= static_cast<int>(entry_->FldLines.size())) return;
    currentLine = index;
    showLineValues(entry_->FldLines[static_cast<size_t>(index)]);
}

// Returns true only when a line was really removed; a bad index or a refused question gives false
// and changes nothing.
bool CxtjInputModel::deleteLine(int index) {
    if (!entry_ || index < 0 || index >= static_cast<int>(entry_->FldLines.size())) return false;
    if (core::ShowBox(nullptr, QStringLiteral("提示信息"), QStringLiteral("您确定要删除当前条件吗？"), core::BoxIcon::Question,
                      core::BoxButtons::YesNo) != core::IDYES)
        return false;
    // The same index has to go from all three lists, otherwise later selections and deletions
    // would hit the wrong condition.
    entry_->FldLines.erase(entry_->FldLines.begin() + index);
    if (index < displayLines.size()) displayLines.removeAt(index);
    if (index < sqlLines.size()) sqlLines.removeAt(index);
    currentLine = -1;
    return true;
}

// ---------------------------------------------------------------- the window

Tfrm_cxtj_input::Tfrm_cxtj_input(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frm_cxtj_input"));
    setWindowTitle(QStringLiteral("查询条件"));
    // CustomizeWindowHint drops the default title bar buttons, so the window shows a title but no
    // close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    QFont f(QStringLiteral("宋体"));
    f.setPointSize(9);
    setFont(f);
    resize(464, 287);

    auto* top = new QVBoxLayout(this);
    auto* lblList = new QLabel(QStringLiteral("已有的查询条件内容"), this);
    top->addWidget(lblList);
    TJ_LIST = new QListWidget(this);
    TJ_LIST->setObjectName(QStringLiteral("TJ_LIST"));
    top->addWidget(TJ_LIST, 1);
    // A hidden mirror of sqlLines, refilled by push() in the same order as TJ_LIST. It is not
    // placed in a layout.
    LBSQL = new QListWidget(this);
    LBSQL->setObjectName(QStringLiteral("LBSQL"));
    LBSQL->hide();

    top->addWidget(new QLabel(QStringLiteral("准备增加的查询条件"), this));
    auto* row = new QHBoxLayout;
    ZDMC = new QComboBox(this);
    ZDMC->setObjectName(QStringLiteral("ZDMC"));
    row->addWidget(ZDMC, 2);
    // A checked box means negation, and the caption shows the state: 是 when unchecked, 否 when
    // checked.
    Y_N = new QCheckBox(kYes, this);
    Y_N->setObjectName(QStringLiteral("Y_N"));
    Y_N->setToolTip(QStringLiteral("条件为是或者不是"));
    row->addWidget(Y_N);
    P_2 = new QComboBox(this);
    P_2->setObjectName(QStringLiteral("P_2"));
    P_2->addItems(ConditionOperators());
    row->addWidget(P_2, 1);
    pan = new QWidget(this);
    pan->setObjectName(QStringLiteral("pan"));
    auto* panLay = new QHBoxLayout(pan);
    panLay->setContentsMargins(0, 0, 0, 0);
    eVal = new QComboBox(pan);
    eVal->setObjectName(QStringLiteral("eVal"));
    eVal->setEditable(true);
    panLay->addWidget(eVal);
    row->addWidget(pan, 2);
    pan_D = new QWidget(this);
    pan_D->setObjectName(QStringLiteral("pan_D"));
    auto* dLay = new QHBoxLayout(pan_D);
    dLay->setContentsMargins(0, 0, 0, 0);
    ND = new QLineEdit(pan_D);
    ND->setObjectName(QStringLiteral("ND"));
    ND->setMaxLength(4);
    YF = new QLineEdit(pan_D);
    YF->setObjectName(QStringLiteral("YF"));
    YF->setMaxLength(2);
    RQ = new QLineEdit(pan_D);
    RQ->setObjectName(QStringLiteral("RQ"));
    RQ->setMaxLength(2);
    dLay->addWidget(ND);
    dLay->addWidget(new QLabel(QStringLiteral("年"), pan_D));
    dLay->addWidget(YF);
    dLay->addWidget(new QLabel(QStringLiteral("月"), pan_D));
    dLay->addWidget(RQ);
    dLay->addWidget(new QLabel(QStringLiteral("日"), pan_D));
    row->addWidget(pan_D, 2);
    top->addLayout(row);

    auto* row2 = new QHBoxLayout;
    auto* group = new QGroupBox(this);
    group->setObjectName(QStringLiteral("RadioGroup1"));
    auto* gl = new QHBoxLayout(group);
    rbOr = new QRadioButton(kOr, group);
    rbAnd = new QRadioButton(kAnd, group);
    rbAnd->setChecked(true);
    gl->addWidget(rbOr);
    gl->addWidget(rbAnd);
    row2->addWidget(group);
    p_3 = new QComboBox(this);
    p_3->setObjectName(QStringLiteral("p_3"));
    p_3->addItems({kAnd, kOr});
    // The user cannot change this box directly; it follows the radio buttons below, and pull()
    // reads the conjunction from it. Its first item, 并且, matches the radio button checked at the
    // start.
    p_3->setEnabled(false);
    row2->addWidget(p_3);
    btnAdd = new QPushButton(QStringLiteral("添加[&A]"), this);
    btnAdd->setObjectName(QStringLiteral("btnAdd"));
    btnAdd->setDefault(true);
    row2->addWidget(btnAdd);
    BtnDel = new QPushButton(QStringLiteral("删除[&D]"), this);
    BtnDel->setObjectName(QStringLiteral("BtnDel"));
    row2->addWidget(BtnDel);
    top->addLayout(row2);

    auto* row3 = new QHBoxLayout;
    auto* hint = new QLabel(QStringLiteral("设置好后按添加加入列表,再点确认即可查询!"), this);
    hint->setStyleSheet(QStringLiteral("color: red"));
    row3->addWidget(hint, 1);
    BtnOK = new QPushButton(QStringLiteral("确认[&O]"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnRtn = new QPushButton(QStringLiteral("退出[&Q]"), this);
    BtnRtn->setObjectName(QStringLiteral("BtnRtn"));
    row3->addWidget(BtnOK);
    row3->addWidget(BtnRtn);
    top->addLayout(row3);

    connect(ZDMC, &QComboBox::textActivated, this, core::Guarded([this] {
                if (pushing_) return;
                // Saves what the user has typed before push() rewrites all the inputs; without it,
                // changing the column would lose the value and the date.
                pull();
                model_.chooseField(ZDMC->currentText());
                push();
            }));
    // The caption follows each change of state, but the model is written only on the user's own
    // clicks, not while push() is setting the box.
    connect(Y_N, &QCheckBox::toggled, this, [this](bool on) {
        Y_N->setText(on ? kNo : kYes);
        if (!pushing_) model_.setNegated(on);
    });
    connect(rbOr, &QRadioButton::toggled, this, [this](bool on) {
        if (on) p_3->setCurrentText(kOr);
    });
    connect(rbAnd, &QRadioButton::toggled, this, [this](bool on) {
        if (on) p_3->setCurrentText(kAnd);
    });
    connect(btnAdd, &QPushButton::clicked, this, core::Guarded([this] { btnAddClick(); }));
    connect(BtnDel, &QPushButton::clicked, this, core::Guarded([this] { deleteSelected(); }));
    connect(TJ_LIST, &QListWidget::itemDoubleClicked, this, core::Guarded([this] { deleteSelected(); }));
    connect(TJ_LIST, &QListWidget::itemClicked, this, core::Guarded([this] { selectCurrent(); }));
    connect(BtnOK, &QPushButton::clicked, this, core::Guarded([this] { btnOKClick(); }));
    connect(BtnRtn, &QPushButton::clicked, this, &QDialog::reject);
    // a full year, month or day box moves on
    for (QLineEdit* e : {ND, YF, RQ})
        connect(e, &QLineEdit::textEdited, this, [this, e](const QString& t) {
            // textEdited fires for typing but not for setText(), so filling the boxes in push()
            // does not move the focus. A year moves on at its fourth character, a month or day at
            // its second; a single-digit month needs Enter or Tab.
            if (t.size() >= e->maxLength()) focusNextChild();
        });
    for (QWidget* w : {static_cast<QWidget*>(ZDMC), static_cast<QWidget*>(P_2), static_cast<QWidget*>(ND), static_cast<QWidget*>(YF),
                       static_cast<QWidget*>(TJ_LIST)})
        w->installEventFilter(this);
}

// Enter walks through the inputs here. Returning true keeps the key from the dialog, where it
// would press the default button and add a line too early.
bool Tfrm_cxtj_input::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (enter && (watched == ZDMC || watched == P_2)) {
            // Goes to whichever input push() made visible for the column's kind, or to the add
            // button when there is none.
            if (pan->isVisible()) eVal->setFocus();
            else if (pan_D->isVisible()) ND->setFocus();
            else btnAdd->setFocus();
            return true;
        }
        if (enter && watched == ND) {
            YF->setFocus();
            return true;
        }
        if (enter && watched == YF) {
            RQ->setFocus();
            return true;
        }
    }
    // Waits for the release because the list moves its current row on the press; by now
    // currentRow() is the new row.
    if (event->type() == QEvent::KeyRelease && watched == TJ_LIST && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        selectCurrent();
    }
    return QDialog::eventFilter(watched, event);
}

// Runs before each model operation, since the model knows nothing of the widgets. The lists are
// not read back: the model owns them.
void Tfrm_cxtj_input::pull() {
    model_.fieldLabel = ZDMC->currentText();
    model_.negated = Y_N->isChecked();
    model_.operatorCaption = P_2->currentText();
    model_.value = eVal->currentText();
    model_.year = ND->text();
    model_.month = YF->text();
    model_.day = RQ->text();
    model_.conjunction = p_3->currentText();
}

// Rewrites the widgets from the model; pushing_ keeps their signals from writing back in the
// meantime. The operator box and the and/or choice are not touched, so they stay as the user last
// set them.
void Tfrm_cxtj_input::push() {
    pushing_ = true;
    ZDMC->clear();
    ZDMC->addItems(model_.fieldLabels);
    ZDMC->setCurrentText(model_.fieldLabel);
    // setCurrentText() leaves a read-only combo box alone when the text is missing, which would
    // keep the first column selected. findText() then gives -1, which clears the selection.
    ZDMC->setCurrentIndex(ZDMC->findText(model_.fieldLabel));
    Y_N->setChecked(model_.negated);
    Y_N->setText(model_.yesNoCaption());
    pan->setVisible(model_.valuePanelVisible);
    pan_D->setVisible(model_.datePanelVisible);
    eVal->clear();
    eVal->addItems(model_.valueHistory);
    // Has to follow addItems(), because filling an empty editable box puts its first item, here
    // the oldest history value, into the edit field.
    eVal->setCurrentText(model_.value);
    ND->setText(model_.year);
    YF->setText(model_.month);
    RQ->setText(model_.day);
    TJ_LIST->clear();
    TJ_LIST->addItems(model_.displayLines);
    LBSQL->clear();
    LBSQL->addItems(model_.sqlLines);
    if (model_.currentLine >= 0) TJ_LIST->setCurrentRow(model_.currentLine);
    pushing_ = false;
}

void Tfrm_cxtj_input::showEvent(QShowEvent* e) { QDialog::showEvent(e); }

// Blocks until the user leaves the dialog and returns true only after BtnOK. The window is reused
// between calls, so the target is set and everything reloaded each time.
bool Tfrm_cxtj_input::edit(TCLSField_STAT& entry, ClientDataSet& ds) {
    model_.setTarget(&entry, &ds);
    model_.show();
    push();
    if (model_.displayLines.isEmpty()) ZDMC->setFocus();
    else btnAdd->setFocus();
    return exec() == QDialog::Accepted;
}

// If add() throws, push() is skipped and the user's input stays in the boxes for correction. After
// success the focus moves to BtnOK, so the next Enter confirms.
void Tfrm_cxtj_input::btnAddClick() {
    pull();
    model_.add();
    push();
    BtnOK->setFocus();
}

// An error from confirm() skips accept(), which keeps the dialog open.
void Tfrm_cxtj_input::btnOKClick() {
    pull();
    model_.confirm();
    push();
    accept();
}

void Tfrm_cxtj_input::deleteSelected() {
    const int row = TJ_LIST->currentRow();
    if (row < 0) return;
    // Keeps half-typed input, which push() would otherwise replace with older model values.
    pull();
    if (model_.deleteLine(row)) push();
}

void Tfrm_cxtj_input::selectCurrent() {
    const int row = TJ_LIST->currentRow();
    if (row < 0) return;
    // pull() has to come first: selectLine() then overwrites only the negation and the value or
    // date, and the other inputs survive push().
    pull();
    model_.selectLine(row);
    push();
}

// Keeps one window for the whole program. The reference is a QPointer, so it turns null when the
// window is destroyed, and the next call creates a new one.
Tfrm_cxtj_input& ConditionWindow() {
    QPointer<QWidget>& ref = core::FormRef(QStringLiteral("Tfrm_cxtj_input"));
    if (auto* w = qobject_cast<Tfrm_cxtj_input*>(ref.data())) return *w;
    auto* w = new Tfrm_cxtj_input;
    ref = w;
    return *w;
}

}  // namespace veltrane::framework
