#pragma once
// Typing into the editable combo boxes of the materials windows as the user does, and reading
// their lists.

#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QStringList>
#include <gtest/gtest.h>

namespace veltrane::materials::test {

// The box gets the focus and the text comes through the input method (as Chinese is typed).
inline void TypeIntoCombo(QComboBox* box, const QString& text) {
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->lineEdit(), nullptr);
    box->lineEdit()->setFocus();
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box->lineEdit(), &commit);
}

// The items of a combo box, in order.
inline QStringList ComboItems(const QComboBox* box) {
    QStringList out;
    for (int i = 0; box && i < box->count(); ++i) out << box->itemText(i);
    return out;
}

}  // namespace veltrane::materials::test
