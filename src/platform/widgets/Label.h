// A label with a Windows-1252 caption; with AutoSize on, its width follows its text (never
// shortened) while its height stays as set.
#pragma once

#include <QLabel>

#include "platform/core/Cp1252.h"

class TLabel : public QLabel {
public:
    explicit TLabel(QWidget* parent = nullptr);

    bool AutoSize = false;
    void SetCaption(const AnsiString& caption);
    AnsiString Caption() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitToText();
};
