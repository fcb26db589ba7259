#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

// A list of owned objects, each filed under a text (here always the object's id), so lookups by
// id stay as simple as with a string list that owns its objects.
template <typename T> class TOwnedList final {
public:
    struct TEntry {
        QString Text;
        std::unique_ptr<T> Object;
    };

    qsizetype Count() const { return static_cast<qsizetype>(Entries.size()); }
    bool IsEmpty() const { return Entries.empty(); }
    // Out-of-range indexes give an empty text and no object.
    QString Text(qsizetype index) const { return InRange(index) ? Entries[Slot(index)].Text : QString(); }
    T* Object(qsizetype index) const { return InRange(index) ? Entries[Slot(index)].Object.get() : nullptr; }
    // Index of the first entry filed under text, or -1.
    qsizetype IndexOf(const QString& text) const {
        for (std::size_t i = 0; i < Entries.size(); ++i)
            if (Entries[i].Text == text)
                return static_cast<qsizetype>(i);
        return -1;
    }
    T* Find(const QString& text) const { return Object(IndexOf(text)); }
    // Appends and returns the new entry's index.
    qsizetype Add(const QString& text, std::unique_ptr<T> object) {
        Entries.push_back({text, std::move(object)});
        return Count() - 1;
    }
    void Clear() { Entries.clear(); }

    auto begin() const { return Entries.begin(); }
    auto end() const { return Entries.end(); }

private:
    bool InRange(qsizetype index) const { return index >= 0 && index < Count(); }
    static std::size_t Slot(qsizetype index) { return static_cast<std::size_t>(index); }

    std::vector<TEntry> Entries;
};

// One city; CID is the city id in decimal, unique across the whole table.
class TCityInfo final {
public:
    QString CID;
    QString CityName;
};

// One province with its cities in table order, each filed under its CID.
class TProInfo final {
public:
    TProInfo() = default;
    Q_DISABLE_COPY_MOVE(TProInfo)
    ~TProInfo() { ClearCities(); }

    void ClearCities() { CityList.Clear(); }

    QString PID;
    QString ProName;
    TOwnedList<TCityInfo> CityList;
};

// The built-in table of the server's region ids: 34 provinces, 345 cities numbered in one
// sequence, each province's cities forming one unbroken range. Built once by the constructor.
class TProCity final {
public:
    TProCity();
    Q_DISABLE_COPY_MOVE(TProCity)
    ~TProCity();

    // Provinces in table order, each filed under its PID.
    TOwnedList<TProInfo> SLPro;

    // The city with that id in any province, or nullptr.
    TCityInfo* FindCity(const QString& cid) const;

private:
    friend class TestAreaCity;

    int AddProvince(const QString& id, const QString& name);
    void AddCity(int index, const QString& id, const QString& name);
    void BuildRegionTable();
    void ClearProvinces();
};
