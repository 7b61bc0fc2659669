// SPDX-License-Identifier: MIT
// The one way messages reach the operator: a modal box with the application
// title as caption and one OK button.
#pragma once

#include <QString>
#include <functional>
#include <vector>

enum class MessageKind {
    Warning,      // errors and refusals: exclamation icon
    Information,  // success: information icon
    Error,        // an exception that escaped: error icon
};

struct AppMessage {
    QString text;
    MessageKind kind;
};

class AppMessageRecorder;

// Where the program's messages go: the application object's exception
// display and the forms are given one.
class AppMessages {
public:
    AppMessages() = default;
    AppMessages(const AppMessages&) = delete;
    AppMessages& operator=(const AppMessages&) = delete;

    // Shows text and waits until the operator dismisses it.
    void ShowAppMessage(const QString& text, MessageKind kind);
    // The exception display: the message of an exception that escaped.
    void ShowExceptionMessage(const QString& text) { ShowAppMessage(text, MessageKind::Error); }

private:
    friend class AppMessageRecorder;
    AppMessageRecorder* recorder_ = nullptr;
};

// While one exists, the messages of its AppMessages are appended to it
// instead of being shown, and ShowAppMessage returns at once. For tests; one
// at a time.
class AppMessageRecorder {
public:
    explicit AppMessageRecorder(AppMessages& recorded);
    ~AppMessageRecorder();
    AppMessageRecorder(const AppMessageRecorder&) = delete;
    AppMessageRecorder& operator=(const AppMessageRecorder&) = delete;

    std::vector<AppMessage> messages;
    // Called with each message as it is recorded, while its caller waits.
    std::function<void(const AppMessage&)> onMessage;

private:
    AppMessages& recorded_;
};
