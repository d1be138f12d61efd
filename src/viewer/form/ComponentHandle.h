// A named QObject child of the window standing for one of its data components (database,
// transactions, queries, data source, report, data link), so that a host, a test or an
// accessibility tool finds each component by its objectName, as it finds the controls.
#pragma once

#include <QObject>
#include <QString>

template <class T> class TComponentHandle : public QObject {
public:
    // Owned by the window (its parent); the component itself is owned by the window too.
    TComponentHandle(QObject* window, T& component, const char* name)
        : QObject(window), FComponent(&component) {
        setObjectName(QString::fromLatin1(name));
    }
    T& Component() const { return *FComponent; }

private:
    T* FComponent;
};
