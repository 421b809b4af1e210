// A library under the zip library's file name that exports no "dzip".
extern "C" int not_the_entry_point() { return 0; }
