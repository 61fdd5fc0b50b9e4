/*
 * Keeps a form's controls as plain state records found by name, and runs their click handlers.
 * Records sit in items_ in order of declaration, and index_ maps a name to its position there.
 * Access by name throws for an undeclared control, so controls must be added before use. Clicks go
 * through run(), which counts query commands in queryRuns_ while they execute.
 */
#include "veltrane/framework/ancestors/controls.h"

#include "veltrane/core/helpers/errors.h"

namespace veltrane::framework {

// Adding an existing name redeclares it: kind, parent and caption are replaced, while text, flags,
// items and handler survive. Its position stays the same.
ControlState& ControlSet::add(const QString& name, ControlKind kind, const QString& parent, const QString& caption) {
    auto it = index_.find(name);
    if (it != index_.end()) {
        ControlState& c = items_[it->second];
        c.kind = kind;
        c.parent = parent;
        c.caption = caption;
        return c;
    }
    ControlState c;
    c.name = name;
    c.kind = kind;
    c.parent = parent;
    c.caption = caption;
    items_.push_back(std::move(c));
    index_[name] = items_.size() - 1;
    return items_.back();
}

ControlState* ControlSet::find(const QString& name) {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &items_[it->second];
}

const ControlState* ControlSet::find(const QString& name) const {
    auto it = index_.find(name);
    return it == index_.end() ? nullptr : &items_[it->second];
}

ControlState& ControlSet::operator[](const QString& name) {
    if (ControlState* c = find(name)) return *c;
    throw core::Error(QStringLiteral("Component '%1' not found").arg(name));
}

const ControlState& ControlSet::operator[](const QString& name) const {
    if (const ControlState* c = find(name)) return *c;
    throw core::Error(QStringLiteral("Component '%1' not found").arg(name));
}

std::vector<ControlState*> ControlSet::childrenOf(const QString& parent) {
    std::vector<ControlState*> out;
    for (ControlState& c : items_)
        if (c.parent == parent) out.push_back(&c);
    return out;
}

// The comparison is case-sensitive, so names must match this list exactly to be counted.
bool ControlSet::IsQueryCommand(const QString& name) {
    static const QStringList commands = {QStringLiteral("btnQryEx"),    QStringLiteral("BtnQry"),   QStringLiteral("BtnPirPage"),
                                         QStringLiteral("BtnNextPage"), QStringLiteral("BtnROpen"), QStringLiteral("ToolBtnRopen"),
                                         QStringLiteral("mnuRefresh")};
    return commands.contains(name);
}

void ControlSet::run(const ControlState& c) {
    if (!IsQueryCommand(c.name)) {
        c.onClick();
        return;
    }
    // Counts the query down again even if the handler throws. It holds its own share of the
    // counter, which therefore outlives a control set destroyed by the handler. A next-page click
    // that clicks btnQryEx raises the count to 2.
    struct Counted {
        std::shared_ptr<int> runs;
        explicit Counted(std::shared_ptr<int> r) : runs(std::move(r)) { ++*runs; }
        ~Counted() { --*runs; }
    } counted(queryRuns_);
    // a copy: the handler may replace itself
    const std::function<void()> handler = c.onClick;
    handler();
}

void ControlSet::click(const QString& name) {
    ControlState& c = (*this)[name];
    if (c.onClick) run(c);
}

// Unlike click(), this refuses hidden or disabled controls and returns false for an unknown name
// instead of throwing.
bool ControlSet::clickIfLive(const QString& name) {
    ControlState* c = find(name);
    if (!c || !c->visible || !c->enabled || !c->onClick) return false;
    run(*c);
    return true;
}

void ControlSet::setText(const QString& name, const QString& text) { (*this)[name].text = text; }
void ControlSet::setCaption(const QString& name, const QString& caption) { (*this)[name].caption = caption; }
void ControlSet::setEnabled(const QString& name, bool on) { (*this)[name].enabled = on; }
void ControlSet::setVisible(const QString& name, bool on) { (*this)[name].visible = on; }
void ControlSet::setChecked(const QString& name, bool on) { (*this)[name].checked = on; }
QString ControlSet::text(const QString& name) const { return (*this)[name].text; }
bool ControlSet::checked(const QString& name) const { return (*this)[name].checked; }
bool ControlSet::enabled(const QString& name) const { return (*this)[name].enabled; }
bool ControlSet::visible(const QString& name) const { return (*this)[name].visible; }

}  // namespace veltrane::framework
