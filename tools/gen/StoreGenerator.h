#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

namespace trv {

class Connection;

// What to put into a generated store database.
struct StoreSize {
    int materials = 300;           // materials in MATLIST, "PM" ones included
    int stores = 12;               // receiving stores of the deliveries
    int months = 12;               // whole months of movements and counts
    int movementsPerMonth = 5;     // head-office MATIO rows per material and month
    int deliveriesPerMonth = 20;   // MatOrder rows per material and month
    QDate lastCountDate;           // end of the last month counted (default: end of last month)
    quint32 seed = 518;
};

// Fills a store database that has the store schema (and nothing in its
// stock tables) with materials in several categories, a year of head-office
// movements and deliveries to the stores, and one committed count per month
// whose figures follow from the movements. Also sets the parameters OPDATE,
// SCDate, StoreID and ShiftMatRpt. Runs in one transaction.
void GenerateStore(Connection &connection, const StoreSize &size);

// Adds `years` years of history before the generated year: the year's
// movements, deliveries and counts once more for each of the years before
// it, their dates that many years earlier. The year's own rows and so every
// figure of its months stay as they were. Runs in one transaction.
void AddHistory(Connection &connection, int years);

// The secondary indexes of the stock tables (MATIO, MatOrder, MATRPT):
// their definitions, dropped from the database. A load runs faster without
// them, and an older store database may lack them.
QStringList DropStockIndexes(Connection &connection);
// Creates indexes from definitions that DropStockIndexes gave.
void CreateIndexes(Connection &connection, const QStringList &definitions);

// The name of material i as the generator writes it (some hold apostrophes
// and Chinese text).
QString GeneratedMaterialName(int i);

} // namespace trv
