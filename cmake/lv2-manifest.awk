# Mends two faults of the framework's generated LV2 manifest (dsp.ttl) and writes the result to
# stdout: an enumerated parameter's scale points come out as normalised values (0, 0.333, 0.667,
# 1) against its plain range (0 .. 3), and an empty maintainer email as "foaf:mbox <>", which
# is no valid address. Statements are separated by blank lines, so each record is one subject.
BEGIN { RS = "" }

function number(text) {
    sub(/^.*(lv2:minimum|lv2:maximum|rdf:value)[ \t]+/, "", text)
    return text + 0
}

function rounded(x) { return x >= 0 ? int(x + 0.5) : -int(-x + 0.5) }

{
    n = split($0, line, "\n")
    low = 0; high = 0; points = 0; normalised = 1
    for (i = 1; i <= n; ++i) {
        if (line[i] ~ /lv2:minimum[ \t]/) low = number(line[i])
        else if (line[i] ~ /lv2:maximum[ \t]/) high = number(line[i])
        else if (line[i] ~ /rdf:value[ \t]/) {
            v = number(line[i]); ++points
            if (v < 0 || v > 1) normalised = 0
        }
    }
    # Only a range wider than 0 .. 1 tells normalised from plain; a mended file stays as it is.
    rescale = $0 ~ /lv2:enumeration/ && points > 0 && normalised && high - low > 1
    text = ""
    for (i = 1; i <= n; ++i) {
        if (line[i] ~ /^[ \t]*foaf:mbox <> ;[ \t]*$/) continue
        if (rescale && line[i] ~ /rdf:value[ \t]/)
            sub(/rdf:value[ \t]+[^ \t;]+/, "rdf:value " rounded(low + number(line[i]) * (high - low)), line[i])
        text = text (text == "" ? "" : "\n") line[i]
    }
    printf "%s%s", (NR > 1 ? "\n\n" : ""), text
}

END { printf "\n" }
