#pragma once

// Stand-ins with the class names of the suite's windows, so that the skin's rules, which address
// widgets by class and object name, reach them in the gallery exactly as in the programs.

#include <QFrame>
#include <QPushButton>
#include <QWidget>

namespace commontoolsfw {
class CommonToolsTitle : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};
class AboutDialog : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};
class RegisteredLocalAccountPage : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class PasswordTip : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
} // namespace commontoolsfw

namespace camwise {
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
};
class SourceBtnFrame : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};
class ScreenSplitBtnFrame : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};
class PreviewContainerFrame : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};
class PreviewWinBottom : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};
class PreviewWinTitle : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};
class MessageTip : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};
class TipInfoBtn : public QPushButton
{
    Q_OBJECT
public:
    using QPushButton::QPushButton;
};
class AudioParamFrame : public QFrame
{
    Q_OBJECT
public:
    using QFrame::QFrame;
};
} // namespace camwise
