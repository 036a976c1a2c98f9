import { fonts, openFontLicense } from "virtual:font-licences";

/** The collapsed licence texts of the two fonts the page uses. */
export function FontLicenses() {
  return (
    <details className="font-licences">
      <summary>Font licenses</summary>
      {fonts.map(({ family, notice }) => (
        <section key={family} aria-label={family}>
          <h3>{family}</h3>
          <pre className="licence-text">{notice}</pre>
        </section>
      ))}
      <pre className="licence-text">{openFontLicense}</pre>
    </details>
  );
}
