/*
 * Shows a dataset in a table with frozen left columns, footers, grouped titles, pick lists and
 * check boxes, and hands the same content to printing. The model turns stored values into shown
 * ones and edits back into stored ones. A second view for the frozen columns, the footer bar and
 * the corner square lie over the table and are laid out again when widths, order or heights
 * change. Column settings are kept in the grid by upper-case field name and replayed onto each new
 * model, so they can be given before a dataset.
 */
#include "veltrane/framework/grid/dbgrideh.h"
#include "veltrane/framework/grid/displayformat.h"

#include "veltrane/core/helpers/errors.h"
#include "veltrane/core/helpers/publicfun.h"
#include "veltrane/core/helpers/settings.h"
#include "veltrane/dataset/clientdataset.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>
#include <cmath>

namespace veltrane::framework {

using dataset::ClientDataSet;
using dataset::DataType;
using dataset::Field;

QVariant GridDataModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Gives the field name whatever the title says, so KeepGridColumnOrder can find columns by
    // name after they have been captioned.
    if (role == FieldNameRole && orientation == Qt::Horizontal) {
        Field* f = fieldAt(section);
        return f ? QVariant(f->fieldName()) : QVariant();
    }
    return DataSetModel::headerData(section, orientation, role);
}

void GridDataModel::setCheckValues(const QString& fieldName, const QString& checked, const QString& unchecked) {
    // Keys are stored in upper case and looked up the same way, which makes field names
    // case-insensitive. Nothing is repainted here; TDBGridEhEx::setColumnCheckBox does that.
    checks_[fieldName.toUpper()] = {checked, unchecked};
}

void GridDataModel::setKeyList(const QString& fieldName, const QStringList& keys, const QStringList& names) {
    keyLists_[fieldName.toUpper()] = {keys, names};
}

const std::pair<QString, QString>* GridDataModel::checkValues(const Field* f) const {
    if (!f || checks_.empty()) return nullptr;
    auto it = checks_.find(f->fieldName().toUpper());
    return it == checks_.end() ? nullptr : &it->second;
}

const std::pair<QStringList, QStringList>* GridDataModel::keyList(const Field* f) const {
    if (!f || keyLists_.empty()) return nullptr;
    auto it = keyLists_.find(f->fieldName().toUpper());
    return it == keyLists_.end() ? nullptr : &it->second;
}

// Gives the text of a cell by dataset row, without a model index, so that printing gets the names
// and formats seen on screen. A key list comes first, then a display format, then the plain text.
// Check values play no part, so a check-box column yields its stored text.
QString GridDataModel::shownText(int row, const Field& field) const {
    ClientDataSet* ds = dataSet();
    if (const auto* keys = keyList(&field)) {
        const QString code = ds->textAt(row, field.index());
        const qsizetype at = keys->first.indexOf(code.trimmed());
        // A code missing from the list is shown as it is. The second bound covers a name list
        // shorter than the key list.
        return at >= 0 && at < keys->second.size() ? keys->second.at(at) : code;
    }
    if (const QString format = displayFormat(field.fieldName()); !format.isEmpty())
        return FormatDisplayValue(format, ds->valueAt(row, field.index()));
    return ds->textAt(row, field.index());
}

Qt::ItemFlags GridDataModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags fl = DataSetModel::flags(index);
    // a check box is ticked, never typed into
    if (index.isValid() && (fl & Qt::ItemIsEditable) && checkValues(fieldAt(index.column())))
        fl = (fl & ~Qt::ItemIsEditable) | Qt::ItemIsUserCheckable;
    return fl;
}

// Turns what the user sees back into what is stored, the reverse of data(). A tick becomes the
// column's checked or unchecked text, and a name from a key list becomes its key: with keys {1, 2}
// and names {Red, Blue}, Blue is found at 1 and 2 is stored. Other values pass to the base model
// unchanged.
bool GridDataModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (index.isValid()) {
        Field* f = fieldAt(index.column());
        if (const auto* check = checkValues(f); check && role == Qt::CheckStateRole)
            return DataSetModel::setData(index, value.toInt() == Qt::Checked ? check->first : check->second, Qt::EditRole);
        if (const auto* keys = keyList(f); keys && role == Qt::EditRole) {
            const qsizetype at = keys->second.indexOf(value.toString());
            // A name listed twice stores the first of its keys, and a text that is not in the list
            // goes on to the base model as typed.
            if (at >= 0 && at < keys->first.size()) return DataSetModel::setData(index, keys->first.at(at), Qt::EditRole);
        }
    }
    return DataSetModel::setData(index, value, role);
}

QVariant GridDataModel::data(const QModelIndex& index, int role) const {
    // The check for empty maps spares grids without such columns a field lookup for each cell
    // drawn.
    if (index.isValid() && (role == Qt::DisplayRole || role == Qt::CheckStateRole) && (!checks_.empty() || !keyLists_.empty())) {
        Field* f = fieldAt(index.column());
        if (const auto* check = checkValues(f)) {
            // The text is left blank so that the box stands alone in the cell.
            if (role == Qt::DisplayRole) return {};
            // Whatever differs from the checked text counts as unticked, a null included; the
            // unchecked text is not compared.
            return DataSetModel::data(index, Qt::DisplayRole).toString().trimmed() == check->first ? Qt::Checked : Qt::Unchecked;
        }
        if (f && role == Qt::DisplayRole && keyList(f)) return shownText(index.row(), *f);
    }
    if (index.isValid() && role == Qt::DisplayRole && !formats_.empty()) {
        if (Field* f = fieldAt(index.column())) {
            auto it = formats_.find(f->fieldName().toUpper());
            // Boolean columns keep the base model's display even when a format is set for them.
            if (it != formats_.end() && f->dataType() != DataType::Boolean)
                return FormatDisplayValue(it->second, DataSetModel::data(index, Qt::EditRole));
        }
    }
    if (index.isValid() && (role == Qt::DisplayRole || role == Qt::CheckStateRole)) {
        Field* f = fieldAt(index.column());
        // Text columns without check values are judged cell by cell: a cell reading True or False
        // in whatever case becomes a box, and its neighbour with another text stays text.
        if (f && (f->dataType() == DataType::String || f->dataType() == DataType::WideString)) {
            const QVariant shown = DataSetModel::data(index, Qt::DisplayRole);
            const QString t = shown.toString();
            const bool isTrue = t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            if (isTrue || t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
                if (role == Qt::DisplayRole) return {};
                return isTrue ? Qt::Checked : Qt::Unchecked;
            }
            if (role == Qt::DisplayRole) return shown;
        }
    }
    return DataSetModel::data(index, role);
}

// Tells whether a column holds an internal key that the grid hides by itself. A title of its own
// ends the question; otherwise the name decides, and after it the first row's text. OrderID counts
// as a key by its ending, while a field named just ID does not, because more than two letters are
// required.
bool IsKeyColumn(const Field& f, const QString& firstText) {
    if (f.displayLabel() != f.fieldName()) return false;  // the window titled it
    const QString n = f.fieldName();
    static const char* const bookkeeping[] = {"AID", "MachID", "ComID", "ProjID", "isDelete", "AuditingTime", "GUID"};
    for (const char* b : bookkeeping)
        if (n.compare(QLatin1String(b), Qt::CaseInsensitive) == 0) return true;
    if (n.size() > 2 && n.endsWith(QLatin1String("ID"), Qt::CaseInsensitive)) return true;
    // The start is enough: eight hex digits, a dash, four more and a dash, with or without an
    // opening brace. An empty text does not match, so without rows the name alone decides.
    static const QRegularExpression guid(QStringLiteral("^\\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-"));
    return guid.match(firstText.trimmed()).hasMatch();
}

namespace {

// A sum or average as the footer shows it: 15 significant digits, never exponent form, no
// trailing zeros.
QString footerNumber(double v) {
    // Also keeps zero away from log10, which has no finite result for it.
    if (std::fabs(v) < 5e-16) return QStringLiteral("0");
    // The decimals are 14 less the power of ten of the first digit. For 1234.5 that power is 3, so
    // 11 decimals are written, 15 digits in all, and the trimming below leaves 1234.5. From 1e15
    // upwards the count would be negative and is held at 0.
    QString s = QString::number(v, 'f', std::max(0, 14 - static_cast<int>(std::floor(std::log10(std::fabs(v))))));
    // Zeros are cut only behind a decimal point; without this test 100 would become 1.
    if (s.contains(u'.')) {
        while (s.endsWith(u'0')) s.chop(1);
        if (s.endsWith(u'.')) s.chop(1);
    }
    if (s == QStringLiteral("-0")) s = QStringLiteral("0");
    return s;
}

// A stored number as a double. Packed BCD values (precision byte, sign and places byte, two digits
// a byte) of up to 18 digits are read here directly: going through their text costs microseconds a
// row, which a footer over 100,000 rows feels.
double storedNumber(const dataset::Value& v) {
    if (v.type() != dataset::Value::Type::Bcd) return v.toFloat();
    const QByteArray& b = v.bytes();
    if (b.size() < 2) return 0;
    // The stated precision is limited to the digits really there, two for each byte after the two
    // header bytes, so the loop does not read past the end.
    const int precision = std::min<int>(static_cast<unsigned char>(b[0]), (static_cast<int>(b.size()) - 2) * 2);
    const int sign = static_cast<unsigned char>(b[1]);
    // The low six bits hold the decimal places and the top bit the sign. The bytes 04 02 12 34
    // give precision 4, digits 1234 and 2 places, so 12.34; with 82 as the second byte the result
    // is -12.34.
    const int places = sign & 0x3F;
    // Up to 18 digits fit a long long, whose largest value has 19; longer numbers take the slower
    // way.
    if (precision > 18) return v.toFloat();
    long long digits = 0;
    for (int i = 0; i < precision; ++i) {
        const auto byte = static_cast<unsigned char>(b[2 + i / 2]);
        // Even positions are the high half of a byte, odd ones the low half. A half above 9 is no
        // decimal digit and is taken as 9.
        digits = digits * 10 + std::min(i % 2 == 0 ? (byte >> 4) : (byte & 0x0F), 9);
    }
    // Six bits can name 0 to 63 places, and the table has an entry for each, so the index needs no
    // check.
    static const double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                    1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31,
                                    1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38, 1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45, 1e46, 1e47,
                                    1e48, 1e49, 1e50, 1e51, 1e52, 1e53, 1e54, 1e55, 1e56, 1e57, 1e58, 1e59, 1e60, 1e61, 1e62, 1e63};
    const double value = static_cast<double>(digits) / kPow10[places];
    return (sign & 0x80) ? -value : value;
}

ColumnKind kindOf(const Field* f) {
    if (!f) return ColumnKind::Text;
    switch (f->dataType()) {
        case DataType::Date:
            return ColumnKind::Date;
        case DataType::DateTime:
            return ColumnKind::DateTime;
        case DataType::Time:
            return ColumnKind::Time;
        default:
            return dataset::isNumericType(f->dataType()) ? ColumnKind::Number : ColumnKind::Text;
    }
}

// The corner square: its picture (when one is loaded) under a raised frame.
class CornerSquare : public QLabel {
public:
    using QLabel::QLabel;
    QPixmap picture;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int w = width(), h = height();
        if (!picture.isNull()) {
            p.drawPixmap(rect(), picture);
        } else {
            p.fillRect(rect(), palette().button());
            // a small column list
            p.setPen(QColor(90, 90, 90));
            for (int k = 0; k < 3; ++k) p.drawRect(8, 8 + k * 6, 16, 3);
        }
        // The frame goes on last so that it lies over the picture: white along the top and left,
        // grey along the bottom and right.
        p.setPen(QPen(Qt::white, 1));
        p.drawLine(1, 1, 1, h);
        p.drawLine(1, 1, w, 1);
        p.setPen(QPen(QColor(128, 128, 128), 1));
        p.drawLine(w - 1, h - 1, 1, h - 1);
        p.drawLine(w - 1, h - 1, w - 1, 1);
    }
};

// The footer rows under the grid.
class FooterBar : public QWidget {
public:
    explicit FooterBar(TDBGridEhEx* grid) : QWidget(grid), grid_(grid) { setObjectName(QStringLiteral("footerBar")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        const int rows = grid_->footerRowCount();
        if (rows <= 0) return;
        // The bar's height is shared out evenly over its rows, but the texts are painted in the
        // top one; further rows stay plain background, in line with GridTableOfGrid::footerText.
        const int rh = height() / rows;
        QHeaderView* header = grid_->horizontalHeader();
        // Header positions count from the viewport's left edge, the bar's own from the bar. Both
        // geometries are in grid coordinates, so their difference converts one to the other.
        const int left = grid_->viewport()->geometry().left() - geometry().left();
        p.setFont(grid_->contentFont());
        auto cell = [&](int column, int x) {
            const int logical = header->logicalIndex(column);
            const QRect r(x, 0, header->sectionSize(logical), rh);
            p.setPen(QColor(160, 160, 160));
            p.drawRect(r.adjusted(0, 0, -1, -1));
            p.setPen(palette().color(QPalette::WindowText));
            const Field* f = grid_->gridColumnField(column);
            const Qt::Alignment align = (f && dataset::isNumericType(f->dataType()) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
            p.drawText(r.adjusted(3, 0, -3, 0), static_cast<int>(align), grid_->footerText(column));
        };
        int frozenRight = left;
        // The scrolling columns are painted first, because a scrolled one can reach under the
        // frozen part and has to be covered by it afterwards.
        for (int c = 0; c < grid_->gridColumnCount(); ++c) {
            const int logical = header->logicalIndex(c);
            if (header->isSectionHidden(logical)) continue;
            if (c < grid_->frozenCols()) continue;
            cell(c, left + header->sectionViewportPosition(logical));
        }
        // frozen columns stay in place
        int x = left;
        for (int c = 0; c < std::min(grid_->frozenCols(), grid_->gridColumnCount()); ++c) {
            const int logical = header->logicalIndex(c);
            if (header->isSectionHidden(logical)) continue;
            // Clears what a scrolled column left here; without it two texts would show through
            // each other.
            p.fillRect(QRect(x, 0, header->sectionSize(logical), height()), palette().window());
            cell(c, x);
            x += header->sectionSize(logical);
        }
        frozenRight = x;
        (void)frozenRight;
    }

private:
    TDBGridEhEx* grid_;
};

}  // namespace

// Computes one footer over the rows the dataset currently shows. Nulls are left out of both the
// sum and the number of values, so 4, null and 8 average to 6. With no values at all a sum is 0
// while an average is empty. A closed dataset or an unknown field gives an empty text for the
// calculated kinds.
QString FooterValue(ClientDataSet& ds, const QString& fieldName, const ColumnFooter& footer) {
    switch (footer.type) {
        case FooterValueType::None:
            return {};
        case FooterValueType::StaticText:
            return footer.text;
        case FooterValueType::Count:
            // Counts rows and not values, so nulls are included and the field name has no effect.
            return ds.active() ? QString::number(ds.rowsShown()) : QString();
        case FooterValueType::Sum:
        case FooterValueType::Avg: {
            if (!ds.active()) return {};
            Field* f = ds.findField(fieldName);
            if (!f) return {};
            double sum = 0;
            int n = 0;
            const int rows = ds.rowsShown();
            const bool data = f->role() == dataset::FieldRole::Data;
            for (int r = 0; r < rows; ++r) {
                if (data) {  // the stored value, without a QVariant per row
                    const dataset::Value v = ds.rawValueAt(r, f->index());
                    if (v.isNull()) continue;
                    sum += storedNumber(v);
                } else {
                    const QVariant v = ds.valueAt(r, f->index());
                    if (v.isNull()) continue;
                    sum += v.toDouble();
                }
                ++n;
            }
            if (footer.type == FooterValueType::Avg) return n ? footerNumber(sum / n) : QString();
            return footerNumber(sum);
        }
    }
    return {};
}

// A cell of a column with a pick list is edited through a drop-down of its values; where the
// column also takes typed texts, the drop-down is editable and an empty text empties the cell.
class PickListDelegate : public QStyledItemDelegate {
public:
    explicit PickListDelegate(TDBGridEhEx* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& at) const override {
        const QStringList values = valuesAt(at);
        // The grid has one delegate for all columns, so those without a list are sent to the
        // ordinary editor here.
        if (values.isEmpty()) return QStyledItemDelegate::createEditor(parent, option, at);
        auto* box = new QComboBox(parent);
        // The name marks this box as the delegate's own. The base class can also create a combo
        // box, for a Boolean value, and pickBox has to leave that one to the base class.
        box->setObjectName(QStringLiteral("pickList"));
        box->setEditable(typedAt(at));
        box->addItems(values);
        return box;
    }
    void setEditorData(QWidget* editor, const QModelIndex& at) const override {
        auto* box = pickBox(editor);
        if (!box) return QStyledItemDelegate::setEditorData(editor, at);
        const QString shown = at.data(Qt::DisplayRole).toString();
        // An editable box can show a text that is not in its list; a fixed one falls back to its
        // first entry.
        if (box->isEditable()) box->setCurrentText(shown);
        else box->setCurrentIndex(std::max(box->findText(shown), 0));
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& at) const override {
        auto* box = pickBox(editor);
        if (!box) return QStyledItemDelegate::setModelData(editor, model, at);
        const QString text = box->currentText();
        if (text == at.data(Qt::DisplayRole).toString()) return;
        // In a key-list column this text is a name, which GridDataModel::setData changes into its
        // key. Null is stored just for an emptied editable box; in a fixed box an empty text is an
        // entry like the others.
        model->setData(at, box->isEditable() && text.isEmpty() ? QVariant() : QVariant(text), Qt::EditRole);
    }

private:
    static QComboBox* pickBox(QWidget* editor) {
        auto* box = qobject_cast<QComboBox*>(editor);
        return box && box->objectName() == QLatin1String("pickList") ? box : nullptr;
    }
    const Field* fieldAt(const QModelIndex& at) const { return grid_->dataModel() ? grid_->dataModel()->fieldAt(at.column()) : nullptr; }
    QStringList valuesAt(const QModelIndex& at) const {
        const Field* f = fieldAt(at);
        return f ? grid_->columnPickList(f->fieldName()) : QStringList();
    }
    bool typedAt(const QModelIndex& at) const {
        const Field* f = fieldAt(at);
        return f && grid_->columnPickListEntry(f->fieldName()) == TDBGridEhEx::PickListEntry::ValuesOrTyped;
    }
    TDBGridEhEx* grid_;
};

// The grid as printing and export read it.
class GridTableOfGrid : public GridTable {
public:
    explicit GridTableOfGrid(TDBGridEhEx* g) : g_(g) {}
    int columnCount() const override {
        // Rebuilds the map from printed columns to places in the grid, so columnCount has to be
        // called before the other methods and again after columns were hidden or shown. With
        // places 0, 1 and 2 and place 1 hidden the map is {0, 2}, and printed column 1 reads place
        // 2.
        refresh();
        return static_cast<int>(cols_.size());
    }
    QString title(int column) const override {
        const Field* f = field(column);
        return f ? f->displayLabel() : QString();
    }
    // at() throws for a column outside the map, whereas the methods that go through field() answer
    // with an empty value.
    int width(int column) const override { return g_->gridColumnWidth(cols_.at(static_cast<size_t>(column))); }
    ColumnKind kind(int column) const override { return kindOf(field(column)); }
    int rowCount() const override { return g_->ds_ && g_->ds_->active() ? g_->ds_->rowsShown() : 0; }
    QString text(int row, int column) const override {
        const Field* f = field(column);
        if (!f) return QString();
        // Goes through the model to get key names and display formats; value() below gives the
        // unformatted value.
        return g_->model_ ? g_->model_->shownText(row, *f) : g_->ds_->textAt(row, f->index());
    }
    QVariant value(int row, int column) const override {
        const Field* f = field(column);
        return f ? g_->ds_->valueAt(row, f->index()) : QVariant();
    }
    int footerRowCount() const override { return g_->footerRowCount(); }
    QString footerText(int footerRow, int column) const override {
        return footerRow == 0 ? g_->footerText(cols_.at(static_cast<size_t>(column))) : QString();
    }
    QFont font() const override { return g_->contentFont(); }
    QFont titleFont() const override { return g_->titleFont(); }
    int rowHeight() const override { return g_->gridRowHeight(); }

private:
    // Columns are collected in visual order, so a moved column is printed where it is seen.
    void refresh() const {
        cols_.clear();
        for (int c = 0; c < g_->gridColumnCount(); ++c)
            if (g_->gridColumnVisible(c)) cols_.push_back(c);
    }
    const Field* field(int column) const {
        if (column < 0 || column >= static_cast<int>(cols_.size())) return nullptr;
        return g_->gridColumnField(cols_[static_cast<size_t>(column)]);
    }
    TDBGridEhEx* g_;
    mutable std::vector<int> cols_;
};

// ---------------------------------------------------------------- title row

GridHeader::GridHeader(TDBGridEhEx* grid, QWidget* parent) : QHeaderView(Qt::Horizontal, parent), grid_(grid) {
    // A bare QHeaderView does not react to clicks; the header QTableView makes for itself is set
    // up for them, and this one replaces it.
    setSectionsClickable(true);
    // a group caption is centred over its whole run: a change of any of its columns redraws it
    connect(this, &QHeaderView::sectionResized, this, [this] {
        if (grid_->hasColumnGroups()) viewport()->update();
    });
    // Done even without groups. A move can join or split a run, which changes captions above
    // sections that did not themselves move.
    connect(this, &QHeaderView::sectionMoved, this, [this] { viewport()->update(); });
}

QString GridHeader::groupOf(int logical) const {
    // During setDataSet a header can have no model while the grid still has its old one, so the
    // column number is looked up only when both agree.
    if (!grid_->hasColumnGroups() || !grid_->dataModel() || model() != grid_->dataModel()) return {};
    const Field* f = grid_->dataModel()->fieldAt(logical);
    return f ? grid_->columnGroup(f->fieldName()) : QString();
}

bool GridHeader::anyGroup() const {
    if (!grid_->hasColumnGroups()) return false;
    for (int logical = 0; logical < count(); ++logical)
        if (!groupOf(logical).isEmpty()) return true;
    return false;
}

// Measures the height of a title of the given number of lines without looking at the real titles,
// so the header keeps its height when captions change. The style gives the height of one line with
// its margins; each further line adds the line spacing. With 24 for one line and a spacing of 15,
// three lines need 54.
int GridHeader::titleLevelHeight(int lines) const {
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.text = QStringLiteral("国");
    opt.fontMetrics = fontMetrics();
    const QSize one = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    return one.height() + (std::max(lines, 1) - 1) * fontMetrics().lineSpacing();
}

int GridHeader::groupLevelHeight() const { return anyGroup() ? titleLevelHeight(1) : 0; }

QSize GridHeader::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    const int group = groupLevelHeight();
    // A header without groups and with single-line titles keeps the height Qt works out.
    if (group == 0 && grid_->titleLines() <= 1) return size;
    size.setHeight(group + titleLevelHeight(grid_->titleLines()));
    return size;
}

// Finds the unbroken run of visible columns around this one that share its group, as first and
// last visual place. Hidden columns are stepped over and do not break the run: with a group at
// places 2 and 4 and place 3 hidden, the result is 2 and 4. The same caption beyond a visible
// foreign column forms a run of its own.
std::pair<int, int> GridHeader::runOf(int logical) const {
    const QString group = groupOf(logical);
    const int at = visualIndex(logical);
    int first = at, last = at;
    for (int v = at - 1; v >= 0; --v) {
        const int l = logicalIndex(v);
        if (isSectionHidden(l)) continue;
        if (groupOf(l) != group) break;
        first = v;
    }
    for (int v = at + 1; v < count(); ++v) {
        const int l = logicalIndex(v);
        if (isSectionHidden(l)) continue;
        if (groupOf(l) != group) break;
        last = v;
    }
    return {first, last};
}

std::vector<GridHeader::TitleGroup> GridHeader::titleGroups() const {
    std::vector<TitleGroup> out;
    const int band = groupLevelHeight();
    for (int v = 0; v < count(); ++v) {
        const int logical = logicalIndex(v);
        if (isSectionHidden(logical)) continue;
        const QString group = groupOf(logical);
        if (group.isEmpty()) continue;
        const auto [first, last] = runOf(logical);
        TitleGroup g;
        g.caption = group;
        for (int k = first; k <= last; ++k) {
            const int l = logicalIndex(k);
            if (isSectionHidden(l)) continue;
            if (const Field* f = grid_->dataModel()->fieldAt(l)) g.fields << f->fieldName();
        }
        const int left = sectionViewportPosition(logicalIndex(first));
        const int end = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
        // The rectangle is in viewport coordinates and so moves with horizontal scrolling.
        g.rect = QRect(left, 0, end - left, band);
        out.push_back(std::move(g));
        // Continues behind the run, so a run is reported once and not once for each of its
        // columns.
        v = last;
    }
    return out;
}

QRect GridHeader::titleRect(int logical) const {
    const int band = groupOf(logical).isEmpty() ? 0 : groupLevelHeight();
    // An ungrouped title has no band above it and takes the header's full height.
    return QRect(sectionViewportPosition(logical), band, sectionSize(logical), height() - band);
}

// Qt paints a header one section at a time, so each column of a group draws the caption for the
// whole run and clips it to its own width. For a run from 100 to 300 made of two equal columns the
// caption is centred at 200, and each column contributes one half of it.
void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logical) const {
    const QString group = groupOf(logical);
    if (group.isEmpty()) {
        QHeaderView::paintSection(painter, rect, logical);
        return;
    }
    const int band = groupLevelHeight();
    // this column's share of the group's cell: the cell is drawn across the whole run, clipped
    const auto [first, last] = runOf(logical);
    const int left = sectionViewportPosition(logicalIndex(first));
    const int end = sectionViewportPosition(logicalIndex(last)) + sectionSize(logicalIndex(last));
    // The clip has to be gone before the column's own title is painted below the band, where it
    // would cut the title away.
    painter->save();
    painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), band), Qt::IntersectClip);
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.rect = QRect(left, rect.top(), end - left, band);
    // Set after initStyleOption, which fills in the general header state and would otherwise
    // overwrite the run's values.
    opt.section = logical;
    opt.text = group;
    opt.textAlignment = Qt::AlignCenter;
    opt.position = QStyleOptionHeader::Middle;
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
    QHeaderView::paintSection(painter, QRect(rect.left(), rect.top() + band, rect.width(), rect.height() - band), logical);
}

TDBGridEhEx::TDBGridEhEx(QWidget* parent) : QTableView(parent) {
    setObjectName(QStringLiteral("DBGridEhEx"));
    // gridHeader() casts the horizontal header to GridHeader without a check, so no other kind of
    // header may be installed.
    setHorizontalHeader(new GridHeader(this, this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    // moveCursor does its sums in pixels on the scroll bar's value, which holds with this mode.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(std::max(17, fontMetrics().height() + 6));
    horizontalHeader()->setFont(font());
    horizontalHeader()->setHighlightSections(false);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    horizontalHeader()->setMouseTracking(true);

    // A second view of the same model lies over the left edge and shows the frozen columns alone.
    // It has no scroll bars, takes no focus and copies order, widths and row height from the main
    // view.
    frozenView_ = new QTableView(this);
    frozenView_->setObjectName(QStringLiteral("frozenView"));
    frozenView_->setHorizontalHeader(new GridHeader(this, frozenView_));
    frozenView_->setFocusPolicy(Qt::NoFocus);
    frozenView_->verticalHeader()->hide();
    frozenView_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozenView_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozenView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozenView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozenView_->setStyleSheet(QStringLiteral("QTableView { border: none; }"));
    frozenView_->setMouseTracking(true);
    frozenView_->viewport()->setMouseTracking(true);
    frozenView_->hide();
    // Each bar sets the other. The exchange stops by itself, since setValue with the value already
    // present emits nothing.
    connect(frozenView_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(), &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozenView_->verticalScrollBar(), &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        // The frozen view has its copy of the width, which would otherwise stay behind while the
        // user drags a column edge.
        frozenView_->setColumnWidth(logical, size);
        layoutOverlays();
        if (footerBar_) footerBar_->update();
    });
    connect(horizontalScrollBar(), &QAbstractSlider::valueChanged, this, [this] {
        if (footerBar_) footerBar_->update();
    });

    auto* corner = new CornerSquare(this);
    corner_ = corner;
    corner_->setObjectName(QStringLiteral("FCornerImage"));
    corner_->setGeometry(0, 0, 32, 32);
    corner_->setToolTip(QStringLiteral("设置及打印"));
    corner_->setMouseTracking(true);
    corner_->hide();

    footerBar_ = new FooterBar(this);
    footerBar_->hide();
    footerTimer_ = new QTimer(this);
    footerTimer_->setSingleShot(true);
    // A zero interval fires when control returns to the event loop. A burst of row changes
    // restarts the one timer and so ends in a single recalculation.
    footerTimer_->setInterval(0);
    connect(footerTimer_, &QTimer::timeout, this, [this] {
        footersStale_ = true;
        footerCache_.clear();
        if (footerBar_) footerBar_->update();
        emit footersChanged();
    });

    // The adapter comes first, because the print object is given a bare pointer to it; the grid
    // owns both.
    table_ = std::make_unique<GridTableOfGrid>(this);
    print_ = std::make_unique<TPrintDBGridEh>();
    print_->Options = pghFitGridToPageWidth;
    print_->PageHeader.LineType = PageColontitleLineType::pcltDoubleLine;
    print_->PageFooter.LineType = PageColontitleLineType::pcltSingleLine;
    print_->setGrid(table_.get(), font());

    // Mouse moves over the child widgets do not arrive in the grid's mouseMoveEvent, so they are
    // watched here to show and hide the corner square.
    for (QObject* o :
         {static_cast<QObject*>(viewport()), static_cast<QObject*>(horizontalHeader()), static_cast<QObject*>(frozenView_->viewport()),
          static_cast<QObject*>(frozenView_->horizontalHeader()), static_cast<QObject*>(corner_)})
        o->installEventFilter(this);
    // QTableView has a button of its own in the top left corner, exactly where the square appears.
    if (auto* button = findChild<QAbstractButton*>()) {
        button->setMouseTracking(true);
        button->installEventFilter(this);
    }
}

TDBGridEhEx::~TDBGridEhEx() {
    // The observer's callback holds this grid, so it is taken off before anything is torn down.
    if (ds_ && observer_) ds_->removeObserver(observer_);
    // Both views let go of the model here, while it still exists: it is a member and is destroyed
    // before the base class.
    frozenView_->setModel(nullptr);
    setModel(nullptr);
}

// Replaces the dataset and with it the whole model. The old observer and both views are detached
// before the old model is deleted. Then the stored column settings go onto the new model before a
// view sees it, and the connections come last because they need the new selection model. Null is
// allowed and leaves an empty grid.
void TDBGridEhEx::setDataSet(ClientDataSet* ds) {
    if (ds_ && observer_) ds_->removeObserver(observer_);
    observer_ = 0;
    frozenView_->setModel(nullptr);
    setModel(nullptr);
    model_.reset();
    ds_ = ds;
    if (ds) {
        model_ = std::make_unique<GridDataModel>(ds);
        for (const auto& [field, format] : formats_) model_->setDisplayFormat(field, format);
        for (const auto& [field, values] : checks_) model_->setCheckValues(field, values.first, values.second);
        for (const auto& [field, list] : keyLists_) model_->setKeyList(field, list.first, list.second);
        setModel(model_.get());
        frozenView_->setModel(model_.get());
        // Sharing the selection gives both views one current cell. It has to follow setModel,
        // which gives a view a fresh selection model.
        frozenView_->setSelectionModel(selectionModel());
        observer_ = ds->addObserver([this](const dataset::DataEvent& e) {
            if (e.kind == dataset::DataEvent::Reset || e.kind == dataset::DataEvent::RowChanged) onDataSetEvent();
        });
        connect(model_.get(), &dataset::DataSetModel::currentRowChanged, this, [this](int row) {
            if (row < 0 || !model_) return;
            const QModelIndex cur = currentIndex();
            const int col = cur.isValid() ? cur.column() : horizontalHeader()->logicalIndex(0);
            // The dataset's row is taken over and the column kept. Comparing rows first stops the
            // echo when the grid itself moved the dataset.
            if (cur.row() != row) setCurrentIndex(model_->index(row, std::max(col, 0)));
        });
        connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& cur) {
            if (!cur.isValid() || !ds_ || !ds_->active()) return;
            // Row numbers start at 0 and record numbers at 1, so row 4 is record 5. Outside Browse
            // the dataset is not moved from here, which keeps a record being edited or inserted in
            // place.
            if (ds_->currentRow() != cur.row() && ds_->state() == dataset::DataSetState::Browse) ds_->setRecNo(cur.row() + 1);
        });
    }
    if (model_)
        // the key columns are shown again while the old columns are still there: a section hidden
        // when the header drops it (a packet with fewer fields) would leave its flag on another
        // column once the columns have been moved
        connect(model_.get(), &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            for (int section : std::as_const(keySections_))
                if (section < horizontalHeader()->count()) setColumnHidden(section, false);
            keySections_.clear();
            keyHidden_.clear();
        });
    if (model_)
        connect(model_.get(), &QAbstractItemModel::modelReset, this, [this] {
            // the header keeps hidden sections by place: the new columns start shown
            for (int section : std::as_const(keySections_))
                if (section < model_->columnCount()) setColumnHidden(section, false);
            keySections_.clear();
            keyHidden_.clear();
            hideKeyColumns();
            // a window titles and shows the fields of a new packet when the dataset has opened, after
            // the reset: the columns follow once more
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!model_ || !ds_) return;
                    // Walks the dataset's visible fields along the model's columns. At the first
                    // difference the count stops, because the && no longer evaluates shown++, but
                    // same is then false and decides alone.
                    int shown = 0;
                    bool same = true;
                    for (int i = 0; i < ds_->fieldCount(); ++i)
                        if (ds_->field(i).visible()) same = same && model_->fieldAt(shown++) == &ds_->field(i);
                    // The refresh queues this check once more; when the columns agree it goes no
                    // further than hiding keys.
                    if (!same || shown != model_->columnCount()) model_->refresh();  // resets, and hides the keys again
                    else hideKeyColumns();
                },
                Qt::QueuedConnection);
        });
    keyHidden_.clear();
    keySections_.clear();
    // The model was attached before the reset handler was connected, so the first hiding is done
    // by hand.
    hideKeyColumns();
    onDataSetEvent();
}

// Hides key columns and shows them again once they no longer count as keys, for instance after a
// window has titled them. keyHidden_ remembers by name what was hidden here, so a column hidden by
// someone else is not brought back. A key column that the user has shown again stays visible until
// the next reset, because its name is still remembered.
void TDBGridEhEx::hideKeyColumns() {
    if (!model_) return;
    const bool rows = ds_ && ds_->active() && ds_->rowsShown() > 0;
    bool changed = false;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const Field* f = model_->fieldAt(c);
        if (!f) continue;
        const QString name = f->fieldName().toUpper();
        // The first row stands for the whole column in the identifier test.
        const bool key = IsKeyColumn(*f, rows ? ds_->textAt(0, f->index()) : QString());
        if (key && !isColumnHidden(c) && !keyHidden_.contains(name)) {
            setColumnHidden(c, true);
            keyHidden_.insert(name);
            keySections_.insert(c);
            changed = true;
        } else if (!key && keyHidden_.contains(name)) {
            setColumnHidden(c, false);
            keyHidden_.remove(name);
            keySections_.remove(c);
            changed = true;
        }
    }
    if (changed) syncFrozenView();
}

// The cache is dropped at once, so a caller asking for a footer directly gets a fresh value; the
// repaint waits for the timer. Without footer rows no timer is started.
void TDBGridEhEx::onDataSetEvent() {
    footersStale_ = true;
    footerCache_.clear();
    if (footerRows_ > 0) footerTimer_->start();
}

// The grid's own column methods count visual places from the left, while the model and Qt's view
// methods count logical columns. This is the step between the two, and leaving it out goes
// unnoticed until a column has been moved.
int TDBGridEhEx::logicalOf(int column) const { return horizontalHeader()->logicalIndex(column); }

int TDBGridEhEx::gridColumnCount() const { return model_ ? model_->columnCount() : 0; }

Field* TDBGridEhEx::gridColumnField(int column) const {
    if (!model_ || column < 0 || column >= gridColumnCount()) return nullptr;
    return model_->fieldAt(logicalOf(column));
}

QString TDBGridEhEx::gridColumnTitle(int column) const {
    Field* f = gridColumnField(column);
    return f ? f->displayLabel() : QString();
}

bool TDBGridEhEx::gridColumnVisible(int column) const {
    if (column < 0 || column >= gridColumnCount()) return false;
    return !horizontalHeader()->isSectionHidden(logicalOf(column));
}

void TDBGridEhEx::setGridColumnVisible(int column, bool visible) {
    if (column < 0 || column >= gridColumnCount()) return;
    // Hiding through here does not enter keyHidden_, so hideKeyColumns will not undo it.
    setColumnHidden(logicalOf(column), !visible);
    syncFrozenView();
    if (footerBar_) footerBar_->update();
}

void TDBGridEhEx::moveGridColumn(int from, int to) {
    const int n = gridColumnCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    horizontalHeader()->moveSection(from, to);
    // Which columns are frozen depends on their place, so a move can carry one into the frozen
    // part or out of it.
    syncFrozenView();
    if (footerBar_) footerBar_->update();
}

void TDBGridEhEx::setFrozenCols(int count) {
    // Counts places, hidden ones included: with 2 frozen and place 0 hidden, one column is seen
    // frozen. Setting the same number again still aligns the frozen view and repaints the footers,
    // which KeepGridColumnOrder makes use of.
    frozen_ = std::max(0, count);
    syncFrozenView();
    if (footerBar_) footerBar_->update();
}

int TDBGridEhEx::gridColumnWidth(int column) const { return columnWidth(logicalOf(column)); }

void TDBGridEhEx::setGridColumnWidth(int column, int width) { setColumnWidth(logicalOf(column), width); }

int TDBGridEhEx::gridColumnOf(const QString& fieldName) const {
    if (!model_) return -1;
    const int logical = model_->columnOf(fieldName);
    return logical < 0 ? -1 : horizontalHeader()->visualIndex(logical);
}

Field* TDBGridEhEx::selectedField() const {
    const QModelIndex cur = currentIndex();
    if (!model_) return nullptr;
    // The current index already carries a logical column, so it goes to the model without
    // conversion; gridColumnField converts a place.
    if (cur.isValid()) return model_->fieldAt(cur.column());
    return gridColumnField(0);
}

QFont TDBGridEhEx::titleFont() const { return horizontalHeader()->font(); }

void TDBGridEhEx::setTitleFont(const QFont& f) {
    horizontalHeader()->setFont(f);
    frozenView_->horizontalHeader()->setFont(f);
    layoutOverlays();
}

QFont TDBGridEhEx::contentFont() const { return font(); }

void TDBGridEhEx::setContentFont(const QFont& f) {
    // Read before setFont, which can pass the new font on to the headers as child widgets;
    // afterwards the titles get their own font back.
    const QFont title = titleFont();
    setFont(f);
    frozenView_->setFont(f);
    horizontalHeader()->setFont(title);
    frozenView_->horizontalHeader()->setFont(title);
    if (footerBar_) footerBar_->update();
}

int TDBGridEhEx::gridRowHeight() const { return verticalHeader()->defaultSectionSize(); }

void TDBGridEhEx::setGridRowHeight(int height) {
    if (height <= 0) return;
    verticalHeader()->setDefaultSectionSize(height);
    frozenView_->verticalHeader()->setDefaultSectionSize(height);
    updateGeometries();
}

// Makes the frozen view match the main one in order, visibility, widths and row height, and then
// places it. It has to run after a column is moved, hidden or shown and after the frozen count
// changes. A single width change is handled by the sectionResized connection.
void TDBGridEhEx::syncFrozenView() {
    if (!model_) {
        frozenView_->hide();
        return;
    }
    QHeaderView* main = horizontalHeader();
    QHeaderView* fz = frozenView_->horizontalHeader();
    const int n = model_->columnCount();
    // Places are settled from left to right. Each move brings in a section from further right, so
    // the places already done are not disturbed.
    for (int v = 0; v < n; ++v) {
        const int logical = main->logicalIndex(v);
        const int at = fz->visualIndex(logical);
        if (at != v) fz->moveSection(at, v);
    }
    bool any = false;
    for (int logical = 0; logical < n; ++logical) {
        const bool show = main->visualIndex(logical) < frozen_ && !main->isSectionHidden(logical);
        frozenView_->setColumnHidden(logical, !show);
        frozenView_->setColumnWidth(logical, main->sectionSize(logical));
        any = any || show;
    }
    frozenView_->verticalHeader()->setDefaultSectionSize(gridRowHeight());
    // With nothing to show the view is hidden, and moveCursor then counts the frozen width as 0.
    frozenView_->setVisible(any);
    layoutOverlays();
}

void TDBGridEhEx::layoutOverlays() {
    QHeaderView* main = horizontalHeader();
    int width = 0;
    if (model_)
        for (int v = 0; v < std::min(frozen_, model_->columnCount()); ++v) {
            const int logical = main->logicalIndex(v);
            if (!main->isSectionHidden(logical)) width += main->sectionSize(logical);
        }
    const QRect vp = viewport()->geometry();
    frozenView_->horizontalHeader()->setFixedHeight(main->height());
    frozenView_->setGeometry(vp.left(), frameWidth(), width, vp.bottom() - frameWidth() + 1);
    if (footerBar_) {
        const int h = footerRows_ * gridRowHeight();
        footerBar_->setVisible(footerRows_ > 0);
        // The bar lies in the strip below the viewport that setFooterRowCount and resizeEvent keep
        // free as a bottom margin.
        footerBar_->setGeometry(frameWidth(), vp.bottom() + 1, vp.right() + 1 - frameWidth(), h);
        footerBar_->raise();
    }
    corner_->raise();
}

void TDBGridEhEx::contextMenuEvent(QContextMenuEvent* e) {
    if (!popupMenu_) {
        QTableView::contextMenuEvent(e);
        return;
    }
    // a right click reaches the grid through its viewport, in the viewport's coordinates; the
    // menu key through the grid itself
    const QPoint pos = e->reason() == QContextMenuEvent::Mouse ? e->pos() : viewport()->mapFrom(this, e->pos());
    const QModelIndex at = indexAt(pos);
    // The clicked cell becomes current before the menu opens, so its commands act on the row under
    // the pointer.
    if (at.isValid()) setCurrentIndex(at);
    popupMenu_->popup(e->globalPos());
}

void TDBGridEhEx::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    const QMargins m = viewportMargins();
    const int bottom = footerRows_ * gridRowHeight();
    // Set only when it differs: changing the margin resizes the viewport, which leads back into
    // this method.
    if (m.bottom() != bottom) setViewportMargins(m.left(), m.top(), m.right(), bottom);
    layoutOverlays();
}

// Keeps a cell reached by moving left from ending up under the frozen view, which Qt's own
// scrolling knows nothing about. With a frozen width of 120 and the target's left edge at 80, the
// value goes down by 40 and the cell lands right beside the frozen part.
QModelIndex TDBGridEhEx::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    QModelIndex current = QTableView::moveCursor(action, modifiers);
    if (!current.isValid()) return current;
    const int frozenWidth = frozenView_->isVisible() ? frozenView_->width() : 0;
    if (action == MoveLeft && current.column() > 0 && visualRect(current).topLeft().x() < frozenWidth &&
        horizontalHeader()->visualIndex(current.column()) >= frozen_) {
        const int newValue = horizontalScrollBar()->value() + visualRect(current).topLeft().x() - frozenWidth;
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

void TDBGridEhEx::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.isValid() && horizontalHeader()->visualIndex(index.column()) < frozen_) {
        // frozen columns are always in view; only the row matters
        const QModelIndex first = model_ ? model_->index(index.row(),
                                                         horizontalHeader()->logicalIndex(std::min(frozen_, model_->columnCount() - 1)))
                                         : index;
        const int h = horizontalScrollBar()->value();
        QTableView::scrollTo(first, hint);
        // The base call may have shifted the view sideways as well; putting the old value back
        // leaves just the vertical movement.
        horizontalScrollBar()->setValue(h);
        return;
    }
    QTableView::scrollTo(index, hint);
}

// ---------------------------------------------------------------- footers

void TDBGridEhEx::setFooterRowCount(int count) {
    footerRows_ = std::max(0, count);
    const QMargins m = viewportMargins();
    // The margin keeps the rows clear of the footer bar; without it the bar would cover the last
    // ones.
    setViewportMargins(m.left(), m.top(), m.right(), footerRows_ * gridRowHeight());
    footersStale_ = true;
    footerCache_.clear();
    layoutOverlays();
}

void TDBGridEhEx::setColumnFooter(const QString& fieldName, const ColumnFooter& footer) {
    // Stored by name and not by place, so a footer follows its column when that is moved and
    // survives a change of dataset.
    footers_[fieldName.toUpper()] = footer;
    footerCache_.clear();
    if (footerBar_) footerBar_->update();
}

void TDBGridEhEx::setColumnPickList(const QString& fieldName, const QStringList& values, PickListEntry entry) {
    const QString key = fieldName.toUpper();
    // An empty list removes the pick list and, below, the permission to type, which brings back
    // the ordinary editor.
    if (values.isEmpty()) pickLists_.erase(key);
    else pickLists_[key] = values;
    if (entry == PickListEntry::ValuesOrTyped && !values.isEmpty()) typedPickLists_.insert(key);
    else typedPickLists_.erase(key);
    auto* delegate = dynamic_cast<PickListDelegate*>(itemDelegate());
    // The view does not take ownership of a delegate, so the grid is its parent. One delegate
    // serves all columns and asks for the lists when an editor opens, so later changes need no new
    // one.
    if (!delegate) setItemDelegate(delegate = new PickListDelegate(this));
    // the frozen columns edit the same way, unless the frozen view paints through a delegate of its own
    if (frozenView_ && frozenView_->itemDelegate() && frozenView_->itemDelegate()->metaObject() == &QStyledItemDelegate::staticMetaObject)
        frozenView_->setItemDelegate(delegate);
}

TDBGridEhEx::PickListEntry TDBGridEhEx::columnPickListEntry(const QString& fieldName) const {
    return typedPickLists_.count(fieldName.toUpper()) ? PickListEntry::ValuesOrTyped : PickListEntry::ValuesOnly;
}

void TDBGridEhEx::setColumnCheckBox(const QString& fieldName, const QString& checked, const QString& unchecked) {
    // Kept here for models still to come and passed to the present one, if there is one.
    checks_[fieldName.toUpper()] = {checked, unchecked};
    if (model_) model_->setCheckValues(fieldName, checked, unchecked);
    viewport()->update();
}

void TDBGridEhEx::setColumnKeyList(const QString& fieldName, const QStringList& keys, const QStringList& names) {
    keyLists_[fieldName.toUpper()] = {keys, names};
    if (model_) model_->setKeyList(fieldName, keys, names);
    // The names double as the pick list: the editor offers names and the model stores the key.
    setColumnPickList(fieldName, names);
    viewport()->update();
}

QStringList TDBGridEhEx::columnPickList(const QString& fieldName) const {
    auto it = pickLists_.find(fieldName.toUpper());
    return it == pickLists_.end() ? QStringList() : it->second;
}

void TDBGridEhEx::setColumnDisplayFormat(const QString& fieldName, const QString& format) {
    if (format.isEmpty()) formats_.erase(fieldName.toUpper());
    else formats_[fieldName.toUpper()] = format;
    // An empty format is passed on too, so the current model does not keep the old one.
    if (model_) model_->setDisplayFormat(fieldName, format);
    // Cached footers already contain the old pattern.
    footerCache_.clear();
    viewport()->update();
    if (footerBar_) footerBar_->update();
}

GridHeader* TDBGridEhEx::gridHeader() const { return static_cast<GridHeader*>(horizontalHeader()); }

void TDBGridEhEx::setColumnGroup(const QString& caption, const QStringList& fields) {
    // The caption's former fields are released first, so the list given is complete, and an empty
    // list dissolves the group. A field belongs to one group at a time: naming it under a second
    // caption takes it out of the first.
    for (auto it = groups_.begin(); it != groups_.end();) it = it->second == caption ? groups_.erase(it) : std::next(it);
    for (const QString& field : fields) groups_[field.toUpper()] = caption;
    titlesChanged();
}

QString TDBGridEhEx::columnGroup(const QString& fieldName) const {
    auto it = groups_.find(fieldName.toUpper());
    return it == groups_.end() ? QString() : it->second;
}

void TDBGridEhEx::setTitleLines(int lines) {
    titleLines_ = std::max(1, lines);
    // Both headers get the same settings, or the frozen titles would wrap differently from the
    // others.
    for (QHeaderView* header : {horizontalHeader(), frozenView_->horizontalHeader()}) {
        header->setDefaultAlignment(titleLines_ > 1 ? Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap) : Qt::Alignment(Qt::AlignCenter));
        // a title of several lines wraps instead of being cut short
        header->setTextElideMode(titleLines_ > 1 ? Qt::ElideNone : Qt::ElideRight);
    }
    titlesChanged();
}

void TDBGridEhEx::titlesChanged() {
    // Makes the view ask the header for its size again, which grows or shrinks with the group band
    // and the title lines.
    updateGeometries();
    // Called by name because the method is protected and belongs to another object.
    QMetaObject::invokeMethod(frozenView_, "updateGeometries");
    horizontalHeader()->viewport()->update();
    frozenView_->horizontalHeader()->viewport()->update();
    layoutOverlays();
}

// Works out a footer on first request and keeps the text until data, footer or format change.
// Painting asks for it on each repaint, and without the cache each of these would run over all the
// rows. Empty results are kept as well.
QString TDBGridEhEx::footerText(int column) const {
    Field* f = gridColumnField(column);
    if (!f || !ds_) return {};
    const QString key = f->fieldName().toUpper();
    auto it = footers_.find(key);
    if (it == footers_.end()) return {};
    auto c = footerCache_.find(key);
    if (c != footerCache_.end()) return c->second;
    QString v = FooterValue(*ds_, f->fieldName(), it->second);
    // a sum or average in the column's display format
    const bool number = it->second.type == FooterValueType::Sum || it->second.type == FooterValueType::Avg;
    // Just sums and averages take the column's pattern; counts and fixed texts stay as they are.
    // An average without values is empty and stays blank.
    if (const QString pattern = model_ ? model_->displayFormat(f->fieldName()) : QString(); number && !v.isEmpty() && !pattern.isEmpty())
        v = FormatFloat(pattern, v.toDouble());
    footerCache_[key] = v;
    return v;
}

// ---------------------------------------------------------------- memory of widths

void TDBGridEhEx::SaveColumnWidths(const QString& formCaption) const {
    core::ClientSettings settings;
    // Widths are stored by window caption, grid name and field name, so a changed column order
    // does not mix them up. Two grids in one window need different object names to have separate
    // widths.
    for (int c = 0; c < gridColumnCount(); ++c)
        if (Field* f = gridColumnField(c)) settings.setGridColumnWidth(formCaption, objectName(), f->fieldName(), gridColumnWidth(c));
}

void TDBGridEhEx::LoadColumnWidths(const QString& formCaption) {
    core::ClientSettings settings;
    for (int c = 0; c < gridColumnCount(); ++c)
        if (Field* f = gridColumnField(c))
            setGridColumnWidth(c, settings.gridColumnWidth(formCaption, objectName(), f->fieldName(), gridColumnWidth(c)));
}

// ---------------------------------------------------------------- print and set-up

void TDBGridEhEx::checkPrintable() const {
    // Called at the head of each print path, so an empty or closed dataset stops it before the
    // print object is touched.
    if (!ds_ || !ds_->active() || ds_->isEmpty()) throw core::Error(QStringLiteral("没有数据，不能打印！"));
}

// The texts are taken over right before each run, so a caller may change the grid's heading and
// footer strings up to the moment of printing.
void TDBGridEhEx::copyTextsToPrint() {
    TPrintDBGridEh& p = *print_;
    p.PageHeader.LeftText = QStringList{Left_Head_str};
    p.PageHeader.CenterText = QStringList{bbmc};
    p.PageHeader.RightText = QStringList{right_Head_str};
    p.PageFooter.LeftText = QStringList{Left_Footer_Str};
    p.PageFooter.CenterText = QStringList{Center_Footer_str};
    p.PageFooter.RightText = QStringList{Right_Footer_str};
}

void TDBGridEhEx::PreviewGrid() {
    checkPrintable();
    copyTextsToPrint();
    print_->Preview(this);
}

void TDBGridEhEx::PrintGrid() {
    checkPrintable();
    copyTextsToPrint();
    QString error;
    // A failed print comes back as a return value with a text and is raised here as an error like
    // the others.
    if (!print_->Print(&error)) throw core::Error(error);
}

void TDBGridEhEx::PrintGridToPdf(const QString& path) {
    checkPrintable();
    copyTextsToPrint();
    QString error;
    if (!print_->exportPdf(path, &error)) throw core::Error(error);
}

void TDBGridEhEx::ShowColumnSetup() {
    static QPointer<Tfrm_gridlmsz> window;
    if (!window) window = new Tfrm_gridlmsz;
    // Deletes the window when the method is left, also through an exception from SetGrid or exec.
    // The QPointer turns null by itself if the window is gone earlier, and deleting null does
    // nothing.
    struct Free {
        QPointer<Tfrm_gridlmsz>& w;
        ~Free() {
            delete w.data();
            w = nullptr;
        }
    } free{window};
    window->SetGrid(this);
    window->exec();
}

void TDBGridEhEx::CornerImageClick() {
    corner_->hide();
    auto* window = new Tfrm_gridlmsz(this);
    // The window deletes itself on closing, so the pointer is not used after exec.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->SetGrid(this);
    window->exec();
}

void TDBGridEhEx::setCtrl_Image_File(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    // Checked before any member changes: after a failed load the earlier picture and path remain.
    if (image.isNull()) throw core::Error(QStringLiteral("无法读取图片文件：%1").arg(path));
    imageFile_ = path;
    auto* corner = static_cast<CornerSquare*>(corner_);
    corner->picture = QPixmap::fromImage(image);
    corner_->resize(image.size());  // auto size: the picture's own size
    corner_->update();
}

void TDBGridEhEx::GridMouseMove(const QPoint& pos) {
    const QRect r = corner_->geometry();
    // The comparisons are strict, so the border itself does not count: for a square of 32 at 0,
    // the positions 1 to 31 are inside on each axis.
    if (pos.x() > r.left() && pos.x() < r.left() + r.width() && pos.y() > r.top() && pos.y() < r.top() + r.height()) {
        if (!corner_->isVisible()) {
            corner_->show();
            corner_->raise();
        }
    } else if (corner_->isVisible()) {
        corner_->hide();
    }
}

void TDBGridEhEx::mouseMoveEvent(QMouseEvent* e) {
    GridMouseMove(e->position().toPoint());
    QTableView::mouseMoveEvent(e);
}

bool TDBGridEhEx::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The position is relative to the watched widget and has to be brought into grid
        // coordinates, in which the square's geometry is given.
        if (w) GridMouseMove(w->mapTo(this, static_cast<QMouseEvent*>(event)->position().toPoint()));
    } else if (watched == corner_ && event->type() == QEvent::Leave) {
        corner_->hide();
    } else if (watched == corner_ && event->type() == QEvent::MouseButtonRelease) {
        // Opened after the release event has been dealt with, because CornerImageClick hides the
        // very widget that is receiving it and then runs a modal window.
        QTimer::singleShot(0, this, core::Guarded([this] { CornerImageClick(); }));
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

}  // namespace veltrane::framework
