#pragma once
// A callable stored inline in a fixed number of bytes, never on the heap: the
// deferred work of the audio thread and per-voice callbacks. A callable that
// does not fit is refused at compile time.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

namespace Orvanta::stlutils
{

template <typename Signature>
class stack_function_base;

// The stored callable's operations, in table order: invoke, copy into another
// storage, move into another storage, destroy.
template <typename R, typename... Args>
class stack_function_base<R(Args...)>
{
public:
    virtual R invoke(Args... args) = 0;
    virtual void copy_into(void* storage) const = 0;
    virtual void move_into(void* storage) = 0;
    virtual void destroy() = 0;

protected:
    ~stack_function_base() = default;
};

template <typename F, typename Signature>
class stack_function_impl;

template <typename F, typename R, typename... Args>
class stack_function_impl<F, R(Args...)> final : public stack_function_base<R(Args...)>
{
public:
    template <typename Callable>
    explicit stack_function_impl(Callable&& callable)
        : mCallable(std::forward<Callable>(callable))
    {
    }

    R invoke(Args... args) override { return mCallable(std::forward<Args>(args)...); }
    void copy_into(void* storage) const override { new (storage) stack_function_impl(mCallable); }
    void move_into(void* storage) override { new (storage) stack_function_impl(std::move(mCallable)); }
    void destroy() override { this->~stack_function_impl(); }

private:
    F mCallable;
};

template <typename Signature, size_t Capacity = 64>
class stack_function;

template <typename R, typename... Args, size_t Capacity>
class stack_function<R(Args...), Capacity>
{
    using Base = stack_function_base<R(Args...)>;

public:
    stack_function() = default;

    template <typename F>
        requires(!std::is_same_v<std::decay_t<F>, stack_function> && std::is_invocable_r_v<R, std::decay_t<F>&, Args...>)
    stack_function(F&& callable)
    {
        using Impl = stack_function_impl<std::decay_t<F>, R(Args...)>;
        static_assert(sizeof(Impl) <= Capacity, "the callable does not fit the inline storage");
        static_assert(alignof(Impl) <= alignof(std::max_align_t));
        new (mStorage) Impl(std::forward<F>(callable));
        mEmpty = false;
    }

    stack_function(const stack_function& other)
    {
        if (!other.mEmpty)
        {
            other.Stored()->copy_into(mStorage);
            mEmpty = false;
        }
    }

    stack_function(stack_function&& other)
    {
        if (!other.mEmpty)
        {
            other.Stored()->move_into(mStorage);
            mEmpty = false;
        }
    }

    stack_function& operator=(const stack_function& other)
    {
        if (this != &other)
        {
            reset();
            if (!other.mEmpty)
            {
                other.Stored()->copy_into(mStorage);
                mEmpty = false;
            }
        }
        return *this;
    }

    stack_function& operator=(stack_function&& other)
    {
        if (this != &other)
        {
            reset();
            if (!other.mEmpty)
            {
                other.Stored()->move_into(mStorage);
                mEmpty = false;
            }
        }
        return *this;
    }

    ~stack_function() { reset(); }

    void reset()
    {
        if (!mEmpty)
        {
            Stored()->destroy();
            mEmpty = true;
        }
    }

    bool empty() const { return mEmpty; }
    explicit operator bool() const { return !mEmpty; }

    // An empty function does nothing (and answers a default value).
    R operator()(Args... args)
    {
        if (mEmpty)
        {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R{};
        }
        return Stored()->invoke(std::forward<Args>(args)...);
    }

private:
    Base* Stored() { return std::launder(reinterpret_cast<Base*>(mStorage)); }
    const Base* Stored() const { return std::launder(reinterpret_cast<const Base*>(mStorage)); }

    alignas(std::max_align_t) unsigned char mStorage[Capacity];
    bool mEmpty = true;
};

} // namespace Orvanta::stlutils
