#pragma once

#include <compare>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <vector>

namespace tervane {

// A sequence that grows at the back and shrinks at the front, in a ring
// that doubles when full: both ends are found from the ring itself (the
// points of a live chart series, appended and trimmed for every frame),
// and a sequence that keeps about its length allocates nothing.
template <class T>
class TRing {
  public:
    template <bool Const>
    class Iterator {
      public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = std::conditional_t<Const, const T*, T*>;
        using reference = std::conditional_t<Const, const T&, T&>;
        using Ring = std::conditional_t<Const, const TRing, TRing>;

        Iterator() = default;
        Iterator(Ring* ring, std::size_t index) : ring_(ring), index_(index) {}
        reference operator*() const { return (*ring_)[index_]; }
        pointer operator->() const { return &(*ring_)[index_]; }
        reference operator[](difference_type n) const { return (*ring_)[Shifted(n)]; }
        Iterator& operator++() {
            ++index_;
            return *this;
        }
        Iterator operator++(int) {
            Iterator was = *this;
            ++index_;
            return was;
        }
        Iterator& operator--() {
            --index_;
            return *this;
        }
        Iterator operator--(int) {
            Iterator was = *this;
            --index_;
            return was;
        }
        Iterator& operator+=(difference_type n) {
            index_ = Shifted(n);
            return *this;
        }
        Iterator& operator-=(difference_type n) {
            index_ = Shifted(-n);
            return *this;
        }
        friend Iterator operator+(Iterator it, difference_type n) { return it += n; }
        friend Iterator operator+(difference_type n, Iterator it) { return it += n; }
        friend Iterator operator-(Iterator it, difference_type n) { return it -= n; }
        friend difference_type operator-(const Iterator& a, const Iterator& b) {
            return difference_type(a.index_) - difference_type(b.index_);
        }
        friend bool operator==(const Iterator& a, const Iterator& b) {
            return a.index_ == b.index_;
        }
        friend auto operator<=>(const Iterator& a, const Iterator& b) {
            return a.index_ <=> b.index_;
        }

      private:
        std::size_t Shifted(difference_type n) const {
            return std::size_t(difference_type(index_) + n);
        }
        Ring* ring_ = nullptr;
        std::size_t index_ = 0;
    };
    using iterator = Iterator<false>;
    using const_iterator = Iterator<true>;
    using value_type = T;
    using size_type = std::size_t;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T& operator[](std::size_t i) { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    const T& operator[](std::size_t i) const { return slots_[(head_ + i) & (slots_.size() - 1)]; }
    T& front() { return slots_[head_]; }
    const T& front() const { return slots_[head_]; }
    T& back() { return (*this)[size_ - 1]; }
    const T& back() const { return (*this)[size_ - 1]; }
    // Where the next point goes, for a hint to the cache; null when the
    // ring is full (the next point makes it grow).
    const T* NextSlot() const {
        return size_ < slots_.size() ? &slots_[(head_ + size_) & (slots_.size() - 1)] : nullptr;
    }

    void push_back(const T& item) {
        if (size_ == slots_.size()) Grow();
        slots_[(head_ + size_) & (slots_.size() - 1)] = item;
        ++size_;
    }
    void pop_front() {
        head_ = (head_ + 1) & (slots_.size() - 1);
        --size_;
    }
    void clear() {
        slots_.clear();
        head_ = 0;
        size_ = 0;
    }

    iterator begin() { return iterator(this, 0); }
    iterator end() { return iterator(this, size_); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

  private:
    void Grow() {
        std::vector<T> grown(slots_.empty() ? 16 : 2 * slots_.size());
        for (std::size_t i = 0; i < size_; ++i) grown[i] = (*this)[i];
        slots_.swap(grown);
        head_ = 0;
    }

    std::vector<T> slots_;  // a power of two, or empty
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace tervane
