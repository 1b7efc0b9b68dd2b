// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QVariant>
#include <QVariantList>

#include <functional>
#include <utility>

// Late-bound calls between the program and the controls it hosts: a member is
// reached by its dispatch identifier, its arguments travel by reference in a
// QVariantList and the call answers with a COM-style status code.
namespace ComponentModel {

using HResult = qint32;
using DispId = qint32;

// Status codes with the values the component model has always used, so that a
// code read in a trace means what it means everywhere else.
inline constexpr HResult S_OK = 0;
inline constexpr HResult S_FALSE = 1;
inline constexpr HResult E_NOTIMPL = HResult(0x80004001);
inline constexpr HResult E_POINTER = HResult(0x80004003);
inline constexpr HResult E_FAIL = HResult(0x80004005);
inline constexpr HResult E_INVALIDARG = HResult(0x80070057);
inline constexpr HResult DISP_E_MEMBERNOTFOUND = HResult(0x80020003);
inline constexpr HResult DISP_E_TYPEMISMATCH = HResult(0x80020005);
inline constexpr HResult DISP_E_OVERFLOW = HResult(0x8002000A);
inline constexpr HResult DISP_E_BADPARAMCOUNT = HResult(0x8002000E);

inline constexpr bool succeeded(HResult status)
{
    return status >= 0;
}

// A readable name for a status code, for messages and test failures.
QString statusText(HResult status);

enum class InvokeKind {
    Method = 1,
    PropertyGet = 2,
    PropertyPut = 4,
};

// The callable side of a component. Arguments are in declaration order; a
// property put carries the new value as its one argument. `result` may be null
// when the caller does not want the value.
class Dispatch
{
public:
    virtual ~Dispatch() = default;

    virtual HResult invoke(DispId member, InvokeKind kind, QVariantList &args, QVariant *result)
        = 0;
};

// What a host implements to receive a control's events. The arguments are the
// control's own: a handler that changes one changes what the control does next.
class EventSink
{
public:
    virtual ~EventSink() = default;

    virtual HResult invokeEvent(DispId event, QVariantList &args) = 0;
};

// An event sink that hands every event to one function.
class FunctionEventSink : public EventSink
{
public:
    using Handler = std::function<HResult(DispId, QVariantList &)>;

    explicit FunctionEventSink(Handler handler)
        : m_handler(std::move(handler))
    {
    }

    HResult invokeEvent(DispId event, QVariantList &args) override
    {
        return m_handler ? m_handler(event, args) : S_OK;
    }

private:
    Handler m_handler;
};

inline HResult callMethod(Dispatch &target, DispId member, QVariantList &args,
                          QVariant *result = nullptr)
{
    return target.invoke(member, InvokeKind::Method, args, result);
}

// For arguments the caller does not read back.
inline HResult callMethod(Dispatch &target, DispId member, QVariantList &&args = {},
                          QVariant *result = nullptr)
{
    return target.invoke(member, InvokeKind::Method, args, result);
}

inline HResult getProperty(Dispatch &target, DispId member, QVariant *value)
{
    QVariantList none;
    return target.invoke(member, InvokeKind::PropertyGet, none, value);
}

inline HResult putProperty(Dispatch &target, DispId member, const QVariant &value)
{
    QVariantList args {value};
    return target.invoke(member, InvokeKind::PropertyPut, args, nullptr);
}

} // namespace ComponentModel
