/*
 * Budgets nest per thread: a constructor makes itself current and its destructor restores the
 * outer one, so spend() charges only the innermost budget.
 */
#include "automation/replybudget.h"

#include <QStringList>

namespace {
// Replies are converted on the GUI thread; a budget covers one conversion there.
thread_local ReplyBudget *current = nullptr;
} // namespace

ReplyBudget::ReplyBudget(qint64 units)
    : m_left(units)
    , m_outer(current)
{
    current = this;
}

ReplyBudget::~ReplyBudget()
{
    current = m_outer;
}

bool ReplyBudget::spend(const QVariant &value)
{
    if (!current)
        return true;
    if (current->exceeded())
        return false;
    // Other types cost only 1; for example, the list "ab","c" costs 1 + (1+2) + (1+1) = 6 units.
    qint64 cost = 1;
    switch (value.userType()) {
    case QMetaType::QString:
        cost += value.toString().size();
        break;
    case QMetaType::QByteArray:
        cost += value.toByteArray().size();
        break;
    case QMetaType::QStringList:
        for (const QString &text : value.toStringList())
            cost += 1 + text.size();
        break;
    default:
        break;
    }
    current->m_left -= cost;
    return !current->exceeded();
}
