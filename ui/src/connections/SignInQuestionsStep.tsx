import type { SignInQuestions } from "../bridge";
import { TextField } from "../components/TextField";

export interface SignInQuestionsStepProps {
  questions: SignInQuestions;
  answers: readonly string[];
  onAnswer: (index: number, answer: string) => void;
}

/**
 * What the server asks while signing in (a one-time code, a PAM question), in its own words, each
 * answer shown as typed only when the server allows it. The answers go to this sign-in alone.
 */
export function SignInQuestionsStep({ questions, answers, onAnswer }: SignInQuestionsStepProps) {
  const heading = questions.name.trim() || "The server asks";
  return (
    <div className="connect-form sign-in-questions">
      <h3 className="questions-heading">{heading}</h3>
      {questions.instruction.trim() && (
        <p className="questions-instruction">{questions.instruction.trim()}</p>
      )}
      {questions.prompts.map((prompt, index) => (
        <TextField
          key={index}
          id={`sign-in-answer-${index}`}
          label={prompt.text.trim() || "Answer"}
          type={prompt.echo ? "text" : "password"}
          autoComplete="off"
          autoCapitalize="off"
          spellCheck={false}
          value={answers[index] ?? ""}
          onChange={(answer) => onAnswer(index, answer)}
          autoFocus={index === 0}
        />
      ))}
    </div>
  );
}
