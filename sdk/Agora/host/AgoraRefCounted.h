// Reference counting of the video-call host: objects that cross between the host and an
// extension are counted atomically and destroyed by their last Release. The host and the kit
// both build on these declarations.
#pragma once

#include <atomic>
#include <utility>

namespace agora {

// What every counted object offers. Release answers the count left after it.
class RefCountInterface {
public:
    virtual void AddRef() const = 0;
    virtual int Release() const = 0;
    virtual bool HasOneRef() const = 0;

protected:
    virtual ~RefCountInterface() = default;
};

// Adds the count to a class; the count starts at 0 and the last Release deletes the object.
template <class T>
class RefCountedObject : public T {
public:
    template <typename... Args>
    explicit RefCountedObject(Args&&... args) : T(std::forward<Args>(args)...) {}

    void AddRef() const override { count_.fetch_add(1, std::memory_order_relaxed); }
    int Release() const override {
        const int left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    bool HasOneRef() const override { return count_.load(std::memory_order_acquire) == 1; }

protected:
    ~RefCountedObject() override = default;

private:
    mutable std::atomic<int> count_{0};
};

// A counted reference: taking one adds a count, dropping it releases that count.
template <class T>
class agora_refptr {
public:
    agora_refptr() = default;
    agora_refptr(std::nullptr_t) {}  // NOLINT: implicit on purpose, like a pointer
    agora_refptr(T* p) : ptr_(p) {  // NOLINT
        if (ptr_) ptr_->AddRef();
    }
    agora_refptr(const agora_refptr& other) : agora_refptr(other.ptr_) {}
    template <class U>
    agora_refptr(const agora_refptr<U>& other) : agora_refptr(other.get()) {}  // NOLINT
    agora_refptr(agora_refptr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
    ~agora_refptr() {
        if (ptr_) ptr_->Release();
    }

    agora_refptr& operator=(T* p) {
        // The new reference is taken before the old one is let go, so assigning an object that
        // only this reference keeps alive is safe.
        if (p) p->AddRef();
        T* old = ptr_;
        ptr_ = p;
        if (old) old->Release();
        return *this;
    }
    agora_refptr& operator=(const agora_refptr& other) { return *this = other.ptr_; }
    agora_refptr& operator=(agora_refptr&& other) noexcept {
        if (this != &other) {
            T* old = ptr_;
            ptr_ = other.ptr_;
            other.ptr_ = nullptr;
            if (old) old->Release();
        }
        return *this;
    }
    agora_refptr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

}  // namespace agora
