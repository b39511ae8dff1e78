// Consistency checks of a database and dumps of its records. The checks only
// print (to the context's debug sink) and answer a verdict; they run while a
// faulty record is recorded, or always when forced through the context.
#pragma once

#include <cstdint>

#include "vectorizer/store/records.h"
#include "vectorizer/vectorizer.h"

namespace tw::vr {

struct VrDatabase;

// The faulty-record indicator, set by junction processing before its
// internal errors (kind 1 re_order_split_line, 2 replace_junction).
void vrSetFaultyRecord(VrRecord* junction, int kind);
void vrClearFaultyRecord();
VrRecord* vrGetFaultyRecord();

int DBG_vr_data_consistent(const char* file, int line, VrDatabase* database);
int DBG_check_database_handle(VrDatabase* database, std::uint16_t phase);
int DBG_check_database(std::uint16_t phase);  // over the store's current list
// vrCheckNow and vrForceChecks (vectorizer.h) force the checks for the tool,
// the tests and the fuzz target, which check after every pass.

int DBG_check_chains();
int DBG_check_junctions();
int DBG_check_back_references();
int DBG_check_links();
void DBG_check_junction_link(VrRecord* junction, VrRecord* link, int position);
void DBG_check_blob_back_references(VrRecord* junction);
void DBG_check_node_back_references(VrRecord* node);
void DBG_check_link_junctions(VrRecord* link);
int DBG_check_record(VrRecord* record);
void DBG_check_crossover(VrRecord* crossover);
void DBG_check_curve(VrRecord* curve);
void DBG_check_polyline(VrRecord* polyline);
void DBG_check_linestyle(VrRecord* linestyle);

// The checks' private scan, with the store's rules.
void DBG_Set_object_list(VrObject* head);
void DBG_Begin_scan(std::uint16_t mask, int skip);
VrRecord* DBG_Next_record();
void DBG_End_scan();
VrRecord* DBG_Get_topo_ref(VrRecord* junction, int position);

// The record check of a TW_RECORD_CHECK build (records.h), where the field
// groups that share room in the normal build lie apart. Each call verifies
// that every record of the database left the groups of other types as the
// last call or its creation left them (all clear or all poisoned) and then
// poisons them, so that a later write to them is caught and a later read
// crashes or changes the output. Records reached: every object, every record
// in its chains and the unchained lines of curves and crossovers. Returns
// the number of faulty records (0 in the normal build, which checks nothing).
int vrCheckRecordRooms(VrDatabase* database);
// Poisons the groups of other types of one fresh record (TW_RECORD_CHECK).
void vrPoisonRecordRooms(VrRecord* record);

int check_malloc_mem();
int DBG_pointer_valid(const void* pointer);

// Dumps into "dump.va" (records) and "dump2.va" in the log folder.
int vrOpenDumpFiles();
void vrCloseDumpFiles();
void vrDumpDatabase();
void vrDumpDatabaseHandle(VrDatabase* database);
void vrDumpFreeRecords();
void vrDumpFreeRecordsOfHandle(VrDatabase* database);
void vrDumpVisibleRecords();
void vrDumpAbsorbedRecords();
void vrDumpRecord(VrRecord* record);
void vrDumpWords(const void* address);
int vrIsEndMember(VrRecord* record);
// Largest column and row of the last grabbed region, for the dump headers.
void vrSetDumpExtent(std::uint16_t max_column, std::uint16_t max_row);

}  // namespace tw::vr
