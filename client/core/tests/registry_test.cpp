// The window class registry: a class has one owner.
#include "veltrane/core/mainwindow/formregistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace veltrane::core;

namespace {

QWidget* const kFirst = reinterpret_cast<QWidget*>(0x1);
QWidget* const kSecond = reinterpret_cast<QWidget*>(0x2);

// A second registration of a name is refused and the first one stays; a stand-in replaces it for
// a while and puts it back.
TEST(FormRegistry, RefusesAClassRegisteredTwice) {
    const QString name = QStringLiteral("TFrmRegisteredTwice");
    RegisterFormClass(name, [](QWidget*) { return kFirst; });
    try {
        RegisterFormClass(name, [](QWidget*) { return kSecond; });
        FAIL() << "a second registration was taken";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "window class 'TFrmRegisteredTwice' is registered twice: a window class has one owner");
    }
    EXPECT_EQ(CreateRegisteredForm(name), kFirst);
    {
        ReplacedFormClass standIn(name, [](QWidget*) { return kSecond; });
        EXPECT_EQ(CreateRegisteredForm(name), kSecond);
    }
    EXPECT_EQ(CreateRegisteredForm(name), kFirst);
    UnregisterFormClass(name);
    EXPECT_FALSE(IsFormClassRegistered(name));
    {
        ReplacedFormClass standIn(name, [](QWidget*) { return kSecond; });
        EXPECT_TRUE(IsFormClassRegistered(name));
    }
    EXPECT_FALSE(IsFormClassRegistered(name));
}

}  // namespace
