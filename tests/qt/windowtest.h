// What the Qt window tests share: a window on the test double, and the
// user's locale set for one test.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QtTest>
#include <memory>

#include "fakeservices.h"
#include "testutil.h"
#include "ufmNorvane.h"
#include "windowcontrols.h"

// A window on the test double, created as program start creates it, with
// its settings file in a folder of the test's own.
class WindowTest : public ::testing::Test {
 protected:
  TFakeServices services;
  const testutil::TTempDir settingsDir;
  std::unique_ptr<TTestWindow> window;

  std::string SettingsFile() const { return settingsDir / "norvane.ini"; }
  QString SettingsPath() const { return QString::fromStdString(SettingsFile()); }

  void Create(const QStringList& arguments = {QStringLiteral("norvane")}) {
    window = std::make_unique<TTestWindow>(services, arguments, SettingsPath());
  }
  void Create(const QString& logArgument) { Create({QStringLiteral("norvane"), logArgument}); }

  // Shows the window and makes it the active one, so that its short-cuts
  // and focus work as on a desktop.
  void ShowActive() {
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  }

  void TearDown() override { window.reset(); }
};

inline QString Q(const std::string& s) { return QString::fromStdString(s); }
inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The user's locale for one test, then the one before it again.
class TLocaleScope {
 public:
  explicit TLocaleScope(const char* name) { QLocale::setDefault(QLocale(QString::fromLatin1(name))); }
  ~TLocaleScope() { QLocale::setDefault(saved_); }

 private:
  QLocale saved_;
};
