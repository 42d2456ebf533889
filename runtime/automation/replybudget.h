#ifndef REPLYBUDGET_H
#define REPLYBUDGET_H

#include <QVariant>

// What turning one peer's reply into script values may cost: a unit for each value and one for
// each character or byte of text (a byte array becomes a list of numbers, a value per byte). A
// reply of the peer's choosing thus cannot take the memory and the time it likes. While a budget
// lives, spend() charges it; without one, spending is free.
class ReplyBudget final
{
public:
    // 16 Mi units: replies of a few megabytes of text or numbers, never hundreds of megabytes.
    static constexpr qint64 defaultUnits = qint64(16) * 1024 * 1024;

    explicit ReplyBudget(qint64 units = defaultUnits);
    ~ReplyBudget();
    ReplyBudget(const ReplyBudget &) = delete;
    ReplyBudget &operator=(const ReplyBudget &) = delete;

    bool exceeded() const { return m_left < 0; }

    // Charges the value itself (not its elements, which are charged as they are converted);
    // false once the budget in force is spent.
    static bool spend(const QVariant &value);

private:
    qint64 m_left;
    ReplyBudget *m_outer;
};

#endif // REPLYBUDGET_H
