#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A back end of one test's own: backend/ctl's nginx on loopback, its state in
// a temporary folder, so the test can stop it halfway through a run without
// touching the back end the other tests share. It is stopped when the object
// goes.
class TestBackend
{
public:
    // The settings service tries firstPort first; the measuring servers take
    // the three ports after it. A port in use moves it on by four, within
    // the range the fault tests keep to.
    explicit TestBackend(int firstPort);
    ~TestBackend();
    TestBackend(const TestBackend &) = delete;
    TestBackend &operator=(const TestBackend &) = delete;

    bool start();
    bool stop();

    // The settings base URL, ending in /client/; empty before a start.
    QString settingsUrl() const;
    // What backend/ctl said when it last failed.
    QString errorText() const;

    // NETVANE_FAULT_PORT when it is set, else the fallback: the build gives
    // each fault test a port of its own, so they can run side by side.
    static int portFromEnvironment(int fallback);

private:
    bool runControl(const QStringList &arguments);
    void watchOwner();

    QTemporaryDir m_state;
    int m_firstPort = 0;
    int m_port = 0;
    bool m_running = false;
    QString m_error;
};
