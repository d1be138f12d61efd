// The "Filtrar movimentos" panel, a tool window beside the list: the operations present with
// their counts (checkable), the user, text inside Processo and entradas / saídas / todos; every
// change applies at once. Under them the line with the visible rows' count and sums.
#pragma once

#include <QDialog>

#include <functional>
#include <vector>

#include "viewer/filter/MovementFilter.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TMovementFilterBar : public QDialog {
public:
    explicit TMovementFilterBar(QWidget* parent = nullptr);
    ~TMovementFilterBar() override;

    // The list's operations and users; what was chosen stays chosen where it is still there.
    void Refill(const std::vector<TOperationCount>& operations, const std::vector<AnsiString>& users);
    TMovementCriteria Criteria() const;
    void SetSummary(const QString& text);
    // Everything shown again (the filter off).
    void Reset();

    // Told with the criteria the user has set.
    std::function<void(const TMovementCriteria&)> OnApply;

    QListWidget* Operations() const { return FOperations; }
    QComboBox* User() const { return FUser; }
    QLineEdit* Process() const { return FProcess; }
    QComboBox* Direction() const { return FDirection; }
    QPushButton* ClearButton() const { return FClear; }
    QLabel* Summary() const { return FSummary; }

private:
    void changed();
    QListWidget* FOperations;
    QComboBox* FUser;
    QLineEdit* FProcess;
    QComboBox* FDirection;
    QPushButton* FClear;
    QLabel* FSummary;
    bool FFilling = false;
};
