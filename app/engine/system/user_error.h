#pragma once

#include <QString>

#include <stdexcept>

namespace reelsmith {

// A request the user has to change: planning, argument splitting and command building refuse
// with one of these, and the page shows what() unchanged in its job panel.
class UserError : public std::runtime_error
{
public:
    explicit UserError(const QString &message)
        : std::runtime_error(message.toStdString())
    {}

    QString message() const { return QString::fromStdString(what()); }
};

// The planner's refusal of an output whose name is taken ("'{name}' already exists in the output
// folder. Select another folder."): the one refusal that the job panel offers to get round by
// keeping both files.
class TakenNameError : public UserError
{
public:
    using UserError::UserError;
};

} // namespace reelsmith
