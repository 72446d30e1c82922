#include "common/utils/cmdlineparser.h"

CommandLineParser::CommandLineParser(int count, char** arguments, const Option* table) {
    init(count, arguments, table);
}

CommandLineParser::CommandLineParser() = default;

void CommandLineParser::init(int count, char** arguments, const Option* table) {
    position_ = 0;
    count_ = count;
    arguments_ = arguments;
    table_ = table;
    names_.clear();
    candidates_.clear();
    for (const Option* option = table; option && option->name; ++option) {
        names_.append(RString(option->name));
    }

    if (count > 1 && names_.count() > 0) {
        done_ = false;
        status_ = noError;
    } else {
        done_ = true;
        status_ = count > 1 ? emptyTable : noArguments;
    }
}

bool CommandLineParser::beginsWith(const RString& name, const RString& argument) {
    return argument.length() > 0 && name.findEnd(argument) == argument.length();
}

int CommandLineParser::option() {
    if (done_) return status_;

    ++position_;
    while (position_ < count_ && arguments_[position_][0] != '-') ++position_;
    if (position_ >= count_) {
        done_ = true;
        status_ = endOfArguments;
        return status_;
    }

    int index = -1;
    switch (match_(RString(arguments_[position_]), index)) {
        case 0:
            status_ = unknownOption;
            return status_;
        case 1:
            if (index < 0 || index >= names_.count()) {
                done_ = true;
                status_ = badIndex;
                return status_;
            }
            return table_[index].id;
        default:
            status_ = ambiguousOption;
            return status_;
    }
}

int CommandLineParser::match_(const RString& argument, int& index) {
    candidates_.clear();
    int exactMatches = 0;
    RString exactName;
    int exactIndex = -1;
    for (int i = 0; i < names_.count(); ++i) {
        const RString& name = names_[i];
        if (!beginsWith(name, argument)) continue;
        candidates_.insert(name);
        index = i;
        if (name == argument && exactMatches < 2) {
            ++exactMatches;
            exactName = name;
            exactIndex = i;
        }
    }
    // "-res" given exactly is not ambiguous with "-reslang".
    if (candidates_.count() > 1 && exactMatches == 1) {
        candidates_.clear();
        candidates_.insert(exactName);
        index = exactIndex;
    }
    return candidates_.count();
}

RString CommandLineParser::parameter() {
    ++position_;
    if (position_ >= count_) {
        position_ = count_;
        done_ = true;
        status_ = endOfArguments;
        return RString();
    }
    return RString(arguments_[position_]);
}

bool CommandLineParser::nextIsOption() const {
    if (done_ || !more()) return false;
    const RString next(arguments_[position_ + 1]);
    for (int i = 0; i < names_.count(); ++i) {
        if (beginsWith(names_[i], next)) return true;
    }
    return false;
}

RString CommandLineParser::ambiguous() const {
    RString text;
    for (const RString& name : candidates_) {
        text += name;
        text += ' ';
    }
    return text;
}
